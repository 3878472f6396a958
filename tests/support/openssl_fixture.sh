#!/usr/bin/env bash
# Keys and signatures made by the openssl command line, for tests that check
# our own parsing and verification against an independent implementation.
#   openssl_fixture.sh DIR
# Writes into DIR (made fresh):
#   key.pem other.pem       PKCS#8 P-256 keys (openssl genpkey)
#   key.b64 other.b64       their PUBLICKEY= values (base64 DER SPKI)
#   sec1.pem sec1.b64       a SEC1 key as `openssl ecparam -genkey` writes it
#                           (an EC PARAMETERS block first)
#   encrypted.pem           key.pem encrypted with a passphrase
#   compressed.b64          key.pem's public key with a compressed point
#   p384.b64 rsa.b64        public keys of other kinds; rsa.pem, p384.pem
#   message.bin message.sig      1000 random bytes signed with key.pem
#   message.other.sig            the same bytes signed with other.pem
# (Signatures whose r or s is shorter than 32 bytes turn up about once in 128
# signatures; a fixed set of them is kept in the crypto tests instead.)
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

spki_b64() { openssl pkey -in "$1" -pubout -outform DER "${@:2}" | base64 -w0; }

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other.pem 2>/dev/null
spki_b64 key.pem >key.b64
spki_b64 other.pem >other.b64
openssl ecparam -name prime256v1 -genkey -out sec1.pem
spki_b64 sec1.pem >sec1.b64
openssl pkey -in key.pem -aes256 -passout pass:secret -out encrypted.pem
spki_b64 key.pem -ec_conv_form compressed >compressed.b64
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.pem 2>/dev/null
spki_b64 p384.pem >p384.b64
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem 2>/dev/null
spki_b64 rsa.pem >rsa.b64

head -c 1000 /dev/urandom >message.bin
openssl dgst -sha256 -sign key.pem -out message.sig message.bin
openssl dgst -sha256 -sign other.pem -out message.other.sig message.bin

# A signed list of each format (trust/signed_list.h): format 2's body, whose
# signature goes on its last line, and format 1, signed in a second file.
abc=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
printf 'vxupdate-manifest 2\nsequence 20250301093000\nexpires 2025-03-31T09:30:00Z\nscope sales\nfile sales.exe 3 2025-03-01T09:12:33Z %s\n' \
  "$abc" >list2.body
openssl dgst -sha256 -sign key.pem -out list2.sig list2.body
printf 'vxupdate-manifest 1\nsequence 20250301093000\nexpires 2025-03-31T09:30:00Z\nsales.exe 3 2025-03-01T09:12:33Z %s\n' \
  "$abc" >list1.txt
openssl dgst -sha256 -sign key.pem -out list1.sig list1.txt

echo "openssl fixtures in $dir"

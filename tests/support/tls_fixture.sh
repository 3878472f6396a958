#!/usr/bin/env bash
# Makes the test PKI and prints nginx server blocks that serve ROOT over TLS,
# one block per certificate case:   tls_fixture.sh DIR ROOT  >servers.conf
# Everything is made fresh in DIR (keys never leave the build tree):
#   DIR/root-ca.pem      the test root CA (what a CAFILE names)
#   DIR/issuing-ca.pem   its intermediate, which signs the good server certificates
#   DIR/other-ca.pem     an unrelated root
#   DIR/ports            "case port" lines, for the cases below
#   DIR/access.log       "connection protocol port request status" per request
# Cases (all on 127.0.0.1; the name is "localhost" unless said otherwise):
#   good       issued by the intermediate; the server sends the intermediate too
#   wronghost  issued by the intermediate to wrong-name.invalid
#   expired    issued by the intermediate, valid 2020-01-01 .. 2021-01-01
#   selfsigned a self-signed certificate
#   otherca    issued by the unrelated root
#   tls10      the good certificate, but the server speaks only TLS 1.0 and 1.1
#   ipgood     issued by the intermediate to the address 127.0.0.1 (CN and an
#              IP subjectAltName entry), for https://127.0.0.1:PORT/
#   ipdnsonly  the same, but its subjectAltName holds 127.0.0.1 only as a DNS
#              name, which never names an address
set -euo pipefail
dir=$1
root=$2
rm -rf "$dir"
mkdir -p "$dir/ca"
cd "$dir"

# N distinct free ports, one interpreter start (they are slow on a busy machine).
free_ports() {
  python3 -c 'import socket,sys
socks=[socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1",0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$1"
}
quiet() { "$@" >/dev/null 2>&1 || { echo "tls_fixture: failed: $*" >&2; "$@" >&2; exit 1; }; }

# RSA: Wine's check of ECDSA certificate signatures fails now and then.
key() { quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1"; }
ext_ca="basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash"
# ext_server CN: the subjectAltName is DNS:CN unless $san says otherwise.
ext_server() {
  printf '%s\n' "basicConstraints=critical,CA:false" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=${san:-DNS:$1}" "subjectKeyIdentifier=hash" \
    "authorityKeyIdentifier=keyid"
}

# Roots.
key root-ca.key
quiet openssl req -x509 -new -key root-ca.key -days 3650 -subj "/O=VxUpdate Tests/CN=VxUpdate Test Root" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" -out root-ca.pem
key other-ca.key
quiet openssl req -x509 -new -key other-ca.key -days 3650 -subj "/O=Elsewhere/CN=Unrelated Test Root" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" -out other-ca.pem

# The intermediate.
key issuing-ca.key
quiet openssl req -new -key issuing-ca.key -subj "/O=VxUpdate Tests/CN=VxUpdate Test Issuing CA" -out issuing-ca.csr
echo "$ext_ca" >ext-ca.cnf
quiet openssl x509 -req -in issuing-ca.csr -CA root-ca.pem -CAkey root-ca.key -CAcreateserial -days 3650 \
  -extfile ext-ca.cnf -out issuing-ca.pem

# One key for every server certificate.
key server.key

# issue NAME CN SIGNER_PEM SIGNER_KEY [startdate enddate]
issue() {
  local name=$1 cn=$2 signer=$3 signer_key=$4
  quiet openssl req -new -key server.key -subj "/O=VxUpdate Tests/CN=$cn" -out "$name.csr"
  ext_server "$cn" >"$name.ext"
  if (($# > 4)); then
    # Fixed dates need "openssl ca" and its little database.
    : >ca/index.txt
    [[ -f ca/serial ]] || echo 1000 >ca/serial
    cat >ca/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = $dir/ca/index.txt
serial = $dir/ca/serial
new_certs_dir = $dir/ca
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
O = optional
CN = supplied
CNF
    quiet openssl ca -batch -config ca/ca.cnf -cert "$signer" -keyfile "$signer_key" -in "$name.csr" \
      -startdate "$5" -enddate "$6" -extfile "$name.ext" -notext -out "$name.pem"
  else
    quiet openssl x509 -req -in "$name.csr" -CA "$signer" -CAkey "$signer_key" -CAcreateserial -days 825 \
      -extfile "$name.ext" -out "$name.pem"
  fi
}

issue good localhost issuing-ca.pem issuing-ca.key
issue wronghost wrong-name.invalid issuing-ca.pem issuing-ca.key
issue expired localhost issuing-ca.pem issuing-ca.key 20200101000000Z 20210101000000Z
issue otherca localhost other-ca.pem other-ca.key
san="IP:127.0.0.1,DNS:vxupdate-ip.invalid" issue ipgood 127.0.0.1 issuing-ca.pem issuing-ca.key
san="DNS:127.0.0.1" issue ipdnsonly 127.0.0.1 issuing-ca.pem issuing-ca.key
ext_server localhost >selfsigned.ext
quiet openssl req -x509 -new -key server.key -days 825 -subj "/O=VxUpdate Tests/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth" -out selfsigned.pem

# What each server sends: its certificate, then the intermediate where it has one.
for name in good wronghost expired ipgood ipdnsonly; do cat "$name.pem" issuing-ca.pem >"$name.chain.pem"; done
cp otherca.pem otherca.chain.pem
cp selfsigned.pem selfsigned.chain.pem
cp good.chain.pem tls10.chain.pem

: >ports
# The connection number shows which requests shared a connection.
echo "  log_format vxtls '\$connection \$ssl_protocol \$server_port \"\$request\" \$status';"
names=(good wronghost expired selfsigned otherca tls10 ipgood ipdnsonly)
read -r -a ports <<<"$(free_ports ${#names[@]})"
for i in "${!names[@]}"; do
  name=${names[$i]}
  port=${ports[$i]}
  echo "$name $port" >>ports
  protocols="TLSv1.2 TLSv1.3"
  ciphers=DEFAULT
  # OpenSSL refuses the old versions unless its security level is lowered.
  [[ $name == tls10 ]] && protocols="TLSv1 TLSv1.1" && ciphers="DEFAULT:@SECLEVEL=0"
  cat <<CONF
  server {
    listen 127.0.0.1:$port ssl;
    root $root;
    ssl_certificate $dir/$name.chain.pem;
    ssl_certificate_key $dir/server.key;
    ssl_protocols $protocols;
    ssl_ciphers $ciphers;
    access_log $dir/access.log vxtls;
  }
CONF
done

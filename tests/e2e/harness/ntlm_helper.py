#!/usr/bin/env python3
"""An NTLM helper for Squid (the squid-2.5-ntlmssp line protocol) that knows
one test account: "YR <negotiate>" gets "TT <challenge>", "KK <authenticate>"
gets "AF <user>" when its NTLMv2 answer proves the account's password, else
"NA <reason>". Squid starts it as
    python3 ntlm_helper.py USER DOMAIN PASSWORD
and runs one handshake at a time through each helper process."""
import base64
import hmac
import os
import struct
import sys

NTLMSSP = b"NTLMSSP\0"
# Unicode, target requested, NTLM, always sign, domain target, extended
# session security, target info, version, 128-bit, key exchange, 56-bit.
CHALLENGE_FLAGS = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 | \
    0x00800000 | 0x02000000 | 0x20000000 | 0x40000000 | 0x80000000


def md4(data: bytes) -> bytes:
    """MD4 (RFC 1320): OpenSSL 3 leaves it out of hashlib."""
    def rotl(x, n):
        x &= 0xFFFFFFFF
        return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF

    message = data + b"\x80" + b"\0" * ((55 - len(data)) % 64) + struct.pack("<Q", len(data) * 8)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for block in range(0, len(message), 64):
        x = struct.unpack("<16I", message[block:block + 64])
        aa, bb, cc, dd = a, b, c, d
        f = lambda x_, y, z: (x_ & y) | (~x_ & z)  # noqa: E731
        g = lambda x_, y, z: (x_ & y) | (x_ & z) | (y & z)  # noqa: E731
        h = lambda x_, y, z: x_ ^ y ^ z  # noqa: E731
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            if i % 4 == 0:
                a = rotl(a + f(b, c, d) + x[k], s)
            elif i % 4 == 1:
                d = rotl(d + f(a, b, c) + x[k], s)
            elif i % 4 == 2:
                c = rotl(c + f(d, a, b) + x[k], s)
            else:
                b = rotl(b + f(c, d, a) + x[k], s)
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            if i % 4 == 0:
                a = rotl(a + g(b, c, d) + x[k] + 0x5A827999, s)
            elif i % 4 == 1:
                d = rotl(d + g(a, b, c) + x[k] + 0x5A827999, s)
            elif i % 4 == 2:
                c = rotl(c + g(d, a, b) + x[k] + 0x5A827999, s)
            else:
                b = rotl(b + g(c, d, a) + x[k] + 0x5A827999, s)
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k, s = order[i], (3, 9, 11, 15)[i % 4]
            if i % 4 == 0:
                a = rotl(a + h(b, c, d) + x[k] + 0x6ED9EBA1, s)
            elif i % 4 == 1:
                d = rotl(d + h(a, b, c) + x[k] + 0x6ED9EBA1, s)
            elif i % 4 == 2:
                c = rotl(c + h(d, a, b) + x[k] + 0x6ED9EBA1, s)
            else:
                b = rotl(b + h(c, d, a) + x[k] + 0x6ED9EBA1, s)
        a, b, c, d = (a + aa) & 0xFFFFFFFF, (b + bb) & 0xFFFFFFFF, (c + cc) & 0xFFFFFFFF, (d + dd) & 0xFFFFFFFF
    return struct.pack("<4I", a, b, c, d)


def utf16(text: str) -> bytes:
    return text.encode("utf-16-le")


def av_pairs(domain: str, computer: str) -> bytes:
    pairs = b""
    for kind, value in ((2, domain), (1, computer), (4, domain.lower() + ".test"), (3, computer.lower() + ".test")):
        pairs += struct.pack("<HH", kind, len(utf16(value))) + utf16(value)
    return pairs + struct.pack("<HH", 0, 0)


def challenge_message(server_challenge: bytes, domain: str) -> bytes:
    target = utf16(domain)
    info = av_pairs(domain, "PROXY")
    header_size = 56
    head = NTLMSSP + struct.pack("<I", 2)
    head += struct.pack("<HHI", len(target), len(target), header_size)
    head += struct.pack("<I", CHALLENGE_FLAGS) + server_challenge + b"\0" * 8
    head += struct.pack("<HHI", len(info), len(info), header_size + len(target))
    head += bytes((6, 1)) + struct.pack("<H", 7601) + b"\0\0\0\x0f"  # version: 6.1.7601, NTLM revision 15
    return head + target + info


def field(message: bytes, at: int) -> bytes:
    length, _, offset = struct.unpack_from("<HHI", message, at)
    if offset + length > len(message):
        raise ValueError("field outside the message")
    return message[offset:offset + length]


def check_authenticate(message: bytes, server_challenge: bytes, user: str, domain: str, password: str):
    """The user name when the message proves the password, else None."""
    if not message.startswith(NTLMSSP) or struct.unpack_from("<I", message, 8)[0] != 3:
        return None
    flags = struct.unpack_from("<I", message, 60)[0]
    text = (lambda b: b.decode("utf-16-le")) if flags & 1 else (lambda b: b.decode("latin-1"))
    nt_response = field(message, 20)
    sent_domain = text(field(message, 28))
    sent_user = text(field(message, 36))
    if len(nt_response) <= 24 or sent_user.lower() != user.lower():
        return None  # NTLMv1 answers are not taken
    proof, blob = nt_response[:16], nt_response[16:]
    nt_hash = md4(utf16(password))
    for name_domain in {sent_domain, domain}:
        owf = hmac.new(nt_hash, utf16(sent_user.upper() + name_domain), "md5").digest()
        if hmac.compare_digest(hmac.new(owf, server_challenge + blob, "md5").digest(), proof):
            return sent_user
    return None


def main() -> None:
    user, domain, password = sys.argv[1:4]
    server_challenge = b""
    for line in sys.stdin:
        words = line.split()
        reply = "BH unknown request"
        try:
            if words and words[0] == "YR":
                server_challenge = os.urandom(8)
                reply = "TT " + base64.b64encode(challenge_message(server_challenge, domain)).decode()
            elif len(words) == 2 and words[0] in ("KK", "AF") and server_challenge:
                signed_in = check_authenticate(base64.b64decode(words[1]), server_challenge, user, domain, password)
                reply = f"AF {signed_in}" if signed_in else "NA wrong password"
        except (ValueError, struct.error, UnicodeDecodeError) as e:
            reply = f"NA {e}"
        sys.stdout.write(reply + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()

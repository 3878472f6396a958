// SCH_CREDENTIALS, the only credential form through which newer systems
// offer TLS 1.3, is declared only with this.
#define SCHANNEL_USE_BLACKLISTS

#include "net/tls_handles_win.h"
// After the handles header: it brings <windows.h> and the SSPI types.
#include <schannel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/server_certificate_win.h"
#include "net/tls_connection.h"

namespace vx::net {
namespace {

constexpr std::size_t kRecordHeader = 5;
// The largest record TLS allows: 2^14 bytes of data plus 2048 of expansion.
constexpr std::size_t kMaxRecordBody = 16384 + 2048;
// Encrypted bytes read ahead: one receive call under Wine is a server round
// trip, so each call should take whatever the socket holds.
constexpr std::size_t kCipherBuffer = 1024 * 1024;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_USE_SUPPLIED_CREDS | ISC_REQ_MANUAL_CRED_VALIDATION;
constexpr DWORD kOldProtocols =
    SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
constexpr DWORD kCredentialFlags =
    SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

// What the record at `data` cannot be, from as much of its header as is
// here: a content type of TLS 1.x (change cipher spec, alert, handshake,
// application data, heartbeat), version 3.x, and a length TLS allows.
// Empty when it may be a record.
std::string NotARecord(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (size >= 1 && (p[0] < 20 || p[0] > 24)) return "the server sent data that is not TLS";
  if (size >= 2 && p[1] != 3) return "the server sent data that is not TLS";
  if (size >= kRecordHeader && ((std::size_t{p[3]} << 8) | p[4]) > kMaxRecordBody)
    return "the server sent an oversized TLS record";
  return {};
}

std::string Hex(SECURITY_STATUS status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
  return text;
}

// The statuses a server can cause, in words; the code follows in any case.
std::string Describe(SECURITY_STATUS status) {
  switch (status) {
    case SEC_E_ALGORITHM_MISMATCH:
      return "no protocol version or cipher in common with the server";
    case SEC_E_ILLEGAL_MESSAGE:
      return "the server sent a message that is not valid TLS or an alert";
    case SEC_E_INVALID_TOKEN:
      return "the server sent data that is not TLS";
    case SEC_E_MESSAGE_ALTERED:
      return "a record failed its integrity check";
    case SEC_E_DECRYPT_FAILURE:
      return "a record could not be decrypted";
    case SEC_E_UNSUPPORTED_FUNCTION:
      return "the server requires a TLS feature this system does not offer";
    case SEC_E_CERT_UNKNOWN:
    case SEC_E_CERT_EXPIRED:
    case SEC_E_UNTRUSTED_ROOT:
    case SEC_E_WRONG_PRINCIPAL:
      return "the server's certificate was refused during the handshake";
    default:
      return "TLS failure";
  }
}

SocketStatus TlsFailure(const std::string& during, SECURITY_STATUS status) {
  return {HttpError::Tls, "TLS " + during + " failed: " + Describe(status) + " (" + Hex(status) + ")"};
}

struct ContextBuffer {
  void* Data = nullptr;
  ~ContextBuffer() {
    if (Data) ::FreeContextBuffer(Data);
  }
};

class SchannelConnection final : public Connection {
 public:
  SchannelConnection(std::unique_ptr<Connection> inner, std::string serverName, TrustedRoots roots,
                     RevocationCheck revocation)
      : inner_(std::move(inner)),
        serverName_(std::move(serverName)),
        roots_(std::move(roots)),
        revocation_(revocation) {}

  ~SchannelConnection() override { SendCloseNotify(); }

  // Every wait of the TLS layer is a wait of the inner connection.
  void WatchCancel(const std::atomic<bool>* cancel) override { inner_->WatchCancel(cancel); }
  void SetDeadline(std::chrono::steady_clock::time_point deadline) override { inner_->SetDeadline(deadline); }

  SocketStatus Start(std::chrono::milliseconds timeout) {
    in_.resize(kCipherBuffer);
    if (SocketStatus s = AcquireCredentials(); !s.Ok()) return s;
    if (SocketStatus s = FirstHello(timeout); !s.Ok()) return s;
    if (SocketStatus s = Handshake(timeout, false); !s.Ok()) return s;
    if (SocketStatus s = CheckProtocol(); !s.Ok()) return s;
    if (SocketStatus s = CheckPeer(); !s.Ok()) return s;
    CtxtHandle context = context_.Get();
    const SECURITY_STATUS st = ::QueryContextAttributesA(&context, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (st != SEC_E_OK) return Broken(TlsFailure("setup", st));
    out_.resize(sizes_.cbHeader + sizes_.cbMaximumMessage + sizes_.cbTrailer);
    return {};
  }

  SocketStatus Send(const char* data, std::size_t size, std::chrono::milliseconds timeout) override {
    if (broken_) return brokenStatus_;
    CtxtHandle context = context_.Get();
    while (size > 0) {
      const std::size_t piece = std::min<std::size_t>(size, sizes_.cbMaximumMessage);
      char* header = out_.data();
      char* body = header + sizes_.cbHeader;
      std::memcpy(body, data, piece);
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, header},
          {static_cast<unsigned long>(piece), SECBUFFER_DATA, body},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, body + piece},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS st = ::EncryptMessage(&context, 0, &desc, 0);
      if (st != SEC_E_OK) return Broken(TlsFailure("encryption", st));
      // Header, data and the trailer's actual length lie end to end.
      const std::size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
      if (SocketStatus s = inner_->Send(header, total, timeout); !s.Ok()) return Broken(s);
      data += piece;
      size -= piece;
    }
    return {};
  }

  SocketStatus Receive(char* buffer, std::size_t size, std::size_t& received,
                       std::chrono::milliseconds timeout) override {
    received = 0;
    if (broken_) return brokenStatus_;
    received = TakePlain(buffer, size);
    for (;;) {
      // Every whole record already here, as far as the caller's buffer goes.
      while (received < size && !closed_) {
        bool needMore = false;
        if (SocketStatus s = DecryptRecord(buffer, size, received, needMore, timeout); !s.Ok())
          return Broken(s);
        if (needMore) break;
      }
      if (received > 0 || closed_ || size == 0) return {};
      bool eof = false;
      if (SocketStatus s = ReadMore(timeout, eof); !s.Ok()) return Broken(s);
      if (eof)
        return Broken(
            {HttpError::Reset, inStart_ == inEnd_
                                   ? "The server closed the connection without ending TLS (no close_notify)"
                                   : "The server closed the connection in the middle of a TLS record"});
    }
  }

 private:
  SocketStatus Broken(SocketStatus status) {
    broken_ = true;
    brokenStatus_ = status;
    return status;
  }

  SocketStatus AcquireCredentials() {
    // Newer systems: TLS 1.2 and whatever later version they offer.
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols = kOldProtocols;
    SCH_CREDENTIALS current{};
    current.dwVersion = SCH_CREDENTIALS_VERSION;
    current.dwFlags = kCredentialFlags;
    current.cTlsParameters = 1;
    current.pTlsParameters = &parameters;
    if (Acquire(&current) == SEC_E_OK) {
      // Wine accepts this form but reads it as the older one, which leaves
      // the old versions on: then the older form, which it understands.
      CredHandle handle = credential_.Get();
      SecPkgCred_SupportedProtocols supported{};
      if (::QueryCredentialsAttributesA(&handle, SECPKG_ATTR_SUPPORTED_PROTOCOLS, &supported) != SEC_E_OK ||
          (supported.grbitProtocol & kOldProtocols) == 0)
        return {};
      credential_.Reset();
    }
    // Older systems know only this form, and TLS 1.2 at most.
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    older.dwFlags = kCredentialFlags;
    if (const SECURITY_STATUS st = Acquire(&older); st != SEC_E_OK) return Broken(TlsFailure("setup", st));
    return {};
  }

  SECURITY_STATUS Acquire(void* credentials) {
    CredHandle handle{};
    const SECURITY_STATUS st =
        ::AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                    credentials, nullptr, nullptr, &handle, nullptr);
    if (st == SEC_E_OK) credential_.Reset(handle);
    return st;
  }

  // The client's first flight, before the server has said anything.
  SocketStatus FirstHello(std::chrono::milliseconds timeout) {
    CredHandle credential = credential_.Get();
    CtxtHandle context = SspiContextTraits::None();
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    const SECURITY_STATUS st = ::InitializeSecurityContextA(
        &credential, nullptr, const_cast<char*>(serverName_.c_str()), kContextFlags, 0, 0, nullptr, 0,
        &context, &outDesc, &attributes, nullptr);
    ContextBuffer token{out[0].pvBuffer};
    if (!(context == SspiContextTraits::None())) context_.Reset(context);
    if (st != SEC_I_CONTINUE_NEEDED) return Broken(TlsFailure("handshake", st));
    return SendToken(out[0], timeout);
  }

  SocketStatus SendToken(const SecBuffer& token, std::chrono::milliseconds timeout) {
    if (token.pvBuffer == nullptr || token.cbBuffer == 0) return {};
    if (SocketStatus s = inner_->Send(static_cast<const char*>(token.pvBuffer), token.cbBuffer, timeout);
        !s.Ok())
      return Broken(s);
    return {};
  }

  // Feeds the server's handshake bytes to the TLS layer until it is done,
  // sending what it answers. Bytes past the handshake stay in in_.
  // `haveInput`: try the bytes already read before reading more.
  SocketStatus Handshake(std::chrono::milliseconds timeout, bool haveInput) {
    CredHandle credential = credential_.Get();
    CtxtHandle context = context_.Get();
    bool needRead = !haveInput;
    bool credentialsAsked = false;
    for (;;) {
      if (needRead) {
        bool eof = false;
        if (SocketStatus s = ReadMore(timeout, eof); !s.Ok()) return Broken(s);
        if (eof) return Broken({HttpError::Tls, "The server closed the connection during the TLS handshake"});
      }
      // Wine's TLS layer would wait for the rest of a "record" that is not one.
      if (const std::string wrong = NotARecord(in_.data() + inStart_, inEnd_ - inStart_); !wrong.empty())
        return Broken({HttpError::Tls, "TLS handshake failed: " + wrong});
      SecBuffer in[2] = {
          {static_cast<unsigned long>(inEnd_ - inStart_), SECBUFFER_TOKEN, in_.data() + inStart_},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
      SecBuffer out[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 2, out};
      unsigned long attributes = 0;
      const SECURITY_STATUS st = ::InitializeSecurityContextA(
          &credential, &context, const_cast<char*>(serverName_.c_str()), kContextFlags, 0, 0, &inDesc, 0,
          &context, &outDesc, &attributes, nullptr);
      ContextBuffer token{out[0].pvBuffer};
      ContextBuffer alert{out[1].pvBuffer};
      if (st == SEC_E_INCOMPLETE_MESSAGE) {
        needRead = true;
        continue;
      }
      // A failure's token, if any, tells the server why.
      if (SocketStatus s = SendToken(out[0], timeout); !s.Ok()) return s;
      if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && in[1].cbBuffer <= inEnd_ - inStart_)
        inStart_ = inEnd_ - in[1].cbBuffer;
      else
        inStart_ = inEnd_;
      switch (st) {
        case SEC_E_OK:
          return {};
        case SEC_I_CONTINUE_NEEDED:
          needRead = inStart_ == inEnd_;
          continue;
        case SEC_I_INCOMPLETE_CREDENTIALS:
          // The server asks for a client certificate; go on without one.
          if (credentialsAsked) return Broken(TlsFailure("handshake", st));
          credentialsAsked = true;
          needRead = false;
          continue;
        default:
          return Broken(TlsFailure("handshake", st));
      }
    }
  }

  SocketStatus CheckProtocol() {
    CtxtHandle context = context_.Get();
    SecPkgContext_ConnectionInfo info{};
    if (::QueryContextAttributesA(&context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) return {};
    constexpr DWORD kOld =
        SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
    if (info.dwProtocol & kOld)
      return Broken({HttpError::Tls, "The server offers only TLS versions older than 1.2 (" +
                                         Hex(static_cast<SECURITY_STATUS>(info.dwProtocol)) + ")"});
    return {};
  }

  // The certificate is checked after the first handshake, and again after a
  // renegotiation if the server presents another one.
  SocketStatus CheckPeer() {
    CtxtHandle context = context_.Get();
    PCCERT_CONTEXT raw = nullptr;
    const SECURITY_STATUS st = ::QueryContextAttributesA(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw);
    const ScopedCertContext cert(raw);
    if (st != SEC_E_OK || !cert)
      return Broken({HttpError::CertificateUntrusted,
                     "The server " + serverName_ + " presented no certificate (" + Hex(st) + ")"});
    std::string encoded(reinterpret_cast<const char*>(cert.Get()->pbCertEncoded), cert.Get()->cbCertEncoded);
    if (encoded == checkedCertificate_) return {};
    if (SocketStatus s = CheckServerCertificate(cert.Get(), serverName_, roots_, revocation_); !s.Ok())
      return Broken(s);
    checkedCertificate_ = std::move(encoded);
    return {};
  }

  std::size_t TakePlain(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, plain_.size() - plainStart_);
    std::memcpy(buffer, plain_.data() + plainStart_, n);
    plainStart_ += n;
    if (plainStart_ == plain_.size()) {
      plain_.clear();
      plainStart_ = 0;
    }
    return n;
  }

  // Decrypts the record at inStart_ into the caller's buffer (any rest is
  // kept in plain_). needMore: no whole record is here yet.
  SocketStatus DecryptRecord(char* buffer, std::size_t size, std::size_t& received, bool& needMore,
                             std::chrono::milliseconds timeout) {
    const std::size_t available = inEnd_ - inStart_;
    if (available < kRecordHeader) {
      needMore = true;
      return {};
    }
    if (const std::string wrong = NotARecord(in_.data() + inStart_, available); !wrong.empty())
      return {HttpError::Tls, "TLS failed: " + wrong};
    const auto* header = reinterpret_cast<const unsigned char*>(in_.data() + inStart_);
    const std::size_t body = (std::size_t{header[3]} << 8) | header[4];
    const std::size_t record = kRecordHeader + body;
    if (available < record) {
      needMore = true;
      return {};
    }
    CtxtHandle context = context_.Get();
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(record), SECBUFFER_DATA, in_.data() + inStart_},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS st = ::DecryptMessage(&context, &desc, 0, nullptr);
    if (st != SEC_E_OK && st != SEC_I_RENEGOTIATE && st != SEC_I_CONTEXT_EXPIRED)
      return TlsFailure("decryption", st);
    const SecBuffer* data = nullptr;
    std::size_t extra = 0;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA) data = &b;
      if (b.BufferType == SECBUFFER_EXTRA) extra = std::min<std::size_t>(b.cbBuffer, record);
    }
    // What the TLS layer left over is the tail of the record (for a
    // renegotiation: the handshake message it wants back).
    inStart_ += record - extra;
    if (data && data->cbBuffer > 0)
      Deliver(static_cast<const char*>(data->pvBuffer), data->cbBuffer, buffer, size, received);
    if (st == SEC_I_CONTEXT_EXPIRED) {
      closed_ = true;  // close_notify: an orderly end
      return {};
    }
    if (st == SEC_I_RENEGOTIATE) {
      // A post-handshake message (TLS 1.3 session tickets, key updates) or a
      // TLS 1.2 renegotiation: the handshake resumes with what is here.
      if (SocketStatus s = Handshake(timeout, true); !s.Ok()) return s;
      return CheckPeer();
    }
    return {};
  }

  void Deliver(const char* data, std::size_t n, char* buffer, std::size_t size, std::size_t& received) {
    const std::size_t direct = std::min(n, size - received);
    std::memcpy(buffer + received, data, direct);
    received += direct;
    if (direct < n) plain_.insert(plain_.end(), data + direct, data + n);
  }

  // Appends what the inner connection has to in_, after moving the
  // unprocessed tail (less than one record) to the front.
  SocketStatus ReadMore(std::chrono::milliseconds timeout, bool& eof) {
    if (inStart_ > 0) {
      std::memmove(in_.data(), in_.data() + inStart_, inEnd_ - inStart_);
      inEnd_ -= inStart_;
      inStart_ = 0;
    }
    if (inEnd_ == in_.size()) return {HttpError::Tls, "The server sent a TLS message too large to take in"};
    std::size_t n = 0;
    if (SocketStatus s = inner_->Receive(in_.data() + inEnd_, in_.size() - inEnd_, n, timeout); !s.Ok())
      return s;
    eof = n == 0;
    inEnd_ += n;
    return {};
  }

  void SendCloseNotify() {
    if (broken_ || !context_ || !credential_) return;
    CtxtHandle context = context_.Get();
    CredHandle credential = credential_.Get();
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control[1] = {{sizeof type, SECBUFFER_TOKEN, &type}};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, control};
    // Wine offers no shutdown token: the connection just closes.
    if (::ApplyControlToken(&context, &controlDesc) != SEC_E_OK) return;
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    const SECURITY_STATUS st = ::InitializeSecurityContextA(
        &credential, &context, const_cast<char*>(serverName_.c_str()), kContextFlags, 0, 0, nullptr, 0,
        &context, &outDesc, &attributes, nullptr);
    ContextBuffer token{out[0].pvBuffer};
    if (st == SEC_E_OK || st == SEC_I_CONTEXT_EXPIRED) SendToken(out[0], std::chrono::milliseconds(1000));
  }

  std::unique_ptr<Connection> inner_;
  std::string serverName_;
  TrustedRoots roots_;
  RevocationCheck revocation_;
  ScopedSspiCredential credential_;
  ScopedSspiContext context_;
  SecPkgContext_StreamSizes sizes_{};
  std::vector<char> in_;  // encrypted bytes; [inStart_, inEnd_) not yet processed
  std::size_t inStart_ = 0;
  std::size_t inEnd_ = 0;
  std::vector<char> plain_;  // decrypted bytes the caller had no room for
  std::size_t plainStart_ = 0;
  std::vector<char> out_;  // one encrypted record being sent
  std::string checkedCertificate_;
  bool closed_ = false;  // the server ended TLS with close_notify
  bool broken_ = false;  // a failure: no more traffic, the same status on every call
  SocketStatus brokenStatus_;
};

}  // namespace

bool TlsAvailable() { return true; }

std::unique_ptr<Connection> StartTls(std::unique_ptr<Connection> inner, const std::string& serverName,
                                     const TrustedRoots& extraRoots, RevocationCheck revocation,
                                     std::chrono::milliseconds timeout, SocketStatus& status) {
  auto tls = std::make_unique<SchannelConnection>(std::move(inner), serverName, extraRoots, revocation);
  status = tls->Start(timeout);
  if (!status.Ok()) return nullptr;
  return tls;
}

}  // namespace vx::net

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <QStandardPaths>

#include "platform/key_protection.h"

namespace fumidori {

namespace {

// Both directions share this body: protect picks the call, and a failure of either comes back as
// nullopt. The input blob only points into the caller's bytes, so nothing is copied on the way in.
std::optional<QByteArray> dpapi(const QByteArray& in, bool protect) {
  DATA_BLOB input{static_cast<DWORD>(in.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(in.constData()))};
  DATA_BLOB output{};
  // With UI forbidden, a call that would need a prompt fails instead of showing one.
  const BOOL ok = protect ? CryptProtectData(&input, L"Fumidori", nullptr, nullptr, nullptr,
                                             CRYPTPROTECT_UI_FORBIDDEN, &output)
                          : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &output);
  if (!ok) return std::nullopt;
  // DPAPI allocates the output and leaves it to the caller. It is copied first, then wiped since
  // it may hold the opened key, then freed with LocalFree.
  QByteArray result(reinterpret_cast<const char*>(output.pbData), static_cast<int>(output.cbData));
  SecureZeroMemory(output.pbData, output.cbData);
  LocalFree(output.pbData);
  return result;
}

}  // namespace

std::optional<QByteArray> seal_for_user(const QByteArray& plain) { return dpapi(plain, true); }

std::optional<QByteArray> open_for_user(const QByteArray& sealed) { return dpapi(sealed, false); }

QString secret_key_file_path() {
  // DPAPI keeps the user's key itself; no file is made.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/fumidori/secret.key");
}

}  // namespace fumidori

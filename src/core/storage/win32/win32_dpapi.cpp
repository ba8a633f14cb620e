#include "core/storage/win32/win32_dpapi.h"

// windows.h first: the DPAPI header depends on its types.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <climits>

namespace win32 {
namespace {

// Owns a buffer the system allocated for a DPAPI answer, and wipes it before giving it back.
class LocalBlob {
public:
    LocalBlob() = default;
    ~LocalBlob()
    {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;

    [[nodiscard]] std::string bytes() const
    {
        return std::string(reinterpret_cast<const char*>(blob.pbData), std::size_t(blob.cbData));
    }

    DATA_BLOB blob{0, nullptr};
};

// DPAPI reads its input through a non-const pointer but does not write to it.
DATA_BLOB input(std::string_view bytes)
{
    return DATA_BLOB{DWORD(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The failure of the call just made; never 0, which would read as success.
DpapiResult failure()
{
    const DWORD error = GetLastError();
    return DpapiResult{{}, error != 0 ? error : DWORD(ERROR_GEN_FAILURE)};
}

} // namespace

DpapiResult dpapiProtect(std::string_view plain, const wchar_t* description)
{
    if (plain.size() > std::size_t(ULONG_MAX)) {
        return DpapiResult{{}, ERROR_INVALID_PARAMETER};
    }
    DATA_BLOB in = input(plain);
    LocalBlob out;
    if (!CryptProtectData(&in, description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return failure();
    }
    return DpapiResult{out.bytes(), 0};
}

DpapiResult dpapiUnprotect(std::string_view sealed)
{
    if (sealed.size() > std::size_t(ULONG_MAX)) {
        return DpapiResult{{}, ERROR_INVALID_PARAMETER};
    }
    DATA_BLOB in = input(sealed);
    LocalBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return failure();
    }
    return DpapiResult{out.bytes(), 0};
}

} // namespace win32

#include "host/win32/win32_com.h"

#include <objbase.h>

namespace win32 {

// S_FALSE (already initialised on this thread) counts too: every successful call is balanced by
// one CoUninitialize.
ComApartment::ComApartment()
    : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_initialised) {
        CoUninitialize();
    }
}

} // namespace win32

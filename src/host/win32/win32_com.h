#pragma once

namespace win32 {

// COM for the main thread as a single-threaded apartment, for the lifetime of this object: the
// system dialogs, the shell and drag and drop expect it on the thread that owns the window.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    [[nodiscard]] bool initialised() const { return m_initialised; }

private:
    bool m_initialised;
};

} // namespace win32

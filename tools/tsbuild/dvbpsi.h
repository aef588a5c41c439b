// libdvbpsi's headers, which must be included once, in this order and after the system's types.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include <dvbpsi/dvbpsi.h>

#include <dvbpsi/descriptor.h>
#include <dvbpsi/psi.h>

#include <dvbpsi/bat.h>
#include <dvbpsi/cat.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/tot.h>

namespace tsbuild
{

/// Takes charge of one of the library's objects.
template <typename T>
std::unique_ptr<T, void (*)(T *)> own(T *object, void (*destroy)(T *))
{
    if (!object)
        throw std::bad_alloc();
    return {object, destroy};
}

inline auto new_dvbpsi()
{
    return own(dvbpsi_new(nullptr, DVBPSI_MSG_NONE), dvbpsi_delete);
}

} // namespace tsbuild

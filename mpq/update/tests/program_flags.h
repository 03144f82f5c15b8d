// What the patcher hands the updater, in the updater's own names: open creating a missing
// archive and keeping its (listfile); store replacing a member of the same name, deflated
// at the highest level, encrypted with the position-keyed key.
#pragma once

#include <cstdint>

#include "mpq/update/update_session.h"

namespace mpq::test_support {

constexpr uint32_t kProgramOpen = openflags::kKeepListfile | openflags::kCreateIfMissing;
constexpr uint32_t kProgramAdd =
    addflags::kReplaceExisting | addflags::kCompress | addflags::kEncrypted | addflags::kFixKey;
constexpr uint32_t kDeflate = kCompressionDeflate;
constexpr int kLevel = 9;

}  // namespace mpq::test_support

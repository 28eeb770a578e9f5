// The status log's block banners, as tests look for them.
#pragma once

#include <string>

namespace vantrel::testing {

inline const std::string kConnect = "=======================Connect=======================";
inline const std::string kOutputOpened = "===================Output opened=====================";
inline const std::string kDisConnect = "--------------------DisConnect-----------------------";
inline const std::string kRunProgramm = "===================Run Programm======================";

}  // namespace vantrel::testing

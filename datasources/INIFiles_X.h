#pragma once
// The saved-login store under the name the data-source code knows it by.
#include "platform/inifiles/SealedIniFile.h"

using TIniFile_X = plat::TSealedIniFile;
using plat::SavedLoginFile;

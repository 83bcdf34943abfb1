// What the fuzz targets share: a private working directory, and checks that end the run with a
// report when an invariant does not hold.
#ifndef VESKA_FUZZ_FUZZSUPPORT_H
#define VESKA_FUZZ_FUZZSUPPORT_H

#include <string>

namespace fuzzing {

// Makes a fresh temporary directory holding Config/ the current directory, once per process, and
// removes it at exit. The paths on libFuzzer's command line (inputs, corpus folders, artifact
// prefix, dictionary) are made absolute first, so they keep naming what the user meant.
// There is no Log/: trace lines are dropped at once instead of filling a disk, while every
// trace call (and the masking of card numbers in it) still runs.
void EnterWorkspace(int* argc, char*** argv);

// Writes Config/ECREFTApi.ini of the workspace.
void WriteConfig(const std::string& bytes);

// Reports what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

inline void Check(bool condition, const std::string& what) {
    if (!condition) Fail(what);
}

// "0008", its length as four digits, and a non-empty code.
bool IsResultItem(const std::string& item);

}  // namespace fuzzing

#endif

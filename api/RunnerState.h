// The function runner's module-level state, shared by every API object: the operation under
// way and the results of the last run.
#ifndef VESKA_API_RUNNERSTATE_H
#define VESKA_API_RUNNERSTATE_H

#include <string>

extern std::string _fctID;
extern std::string* _pDC1;
extern std::string _sDC2;
extern std::string _sDC3;

#endif

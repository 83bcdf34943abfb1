# What the Windows build (MinGW-w64, cmake/windows/mingw-w64-x86_64.cmake) has instead of the
# Debian libraries: SQLite built from the amalgamation that scripts/build --windows makes from
# Debian's sqlite3 sources, and the configuration reader of message/ini/ behind iniparser's
# functions. The platform and tracing sources that differ are named here too.

# Windows 7 and later: CancelIoEx, WSAPoll, GetTickCount64.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
  # localtime_r and gmtime_r, which MinGW gives on top of localtime_s.
  _POSIX_THREAD_SAFE_FUNCTIONS)
# One DLL and self-contained programs: the C and C++ runtimes and the thread library are linked
# in, so that nothing but Windows' own DLLs is needed beside them.
add_link_options(-static)

set(VESKA_SQLITE_AMALGAMATION "${PROJECT_SOURCE_DIR}/.deps/sqlite-amalgamation" CACHE PATH
    "Directory holding sqlite3.c and sqlite3.h (scripts/build --windows makes it)")
if(NOT EXISTS "${VESKA_SQLITE_AMALGAMATION}/sqlite3.c")
  message(FATAL_ERROR "No sqlite3.c in ${VESKA_SQLITE_AMALGAMATION}: build with scripts/build --windows, "
                      "which makes it from Debian's sqlite3 sources (scripts/setup --for windows)")
endif()
add_library(veska_sqlite3 STATIC "${VESKA_SQLITE_AMALGAMATION}/sqlite3.c")
target_include_directories(veska_sqlite3 SYSTEM PUBLIC "${VESKA_SQLITE_AMALGAMATION}")
# The options of Debian's own build that change what a database does, without extension loading.
target_compile_definitions(veska_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_SECURE_DELETE SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_OMIT_LOAD_EXTENSION)
# Not the project's code: its warnings are SQLite's.
target_compile_options(veska_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS veska_sqlite3)

add_library(veska_ini STATIC message/ini/IniReader.cpp message/ini/windows/iniparser.cpp)
target_include_directories(veska_ini PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/message/ini/windows)
set(INIPARSER_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/message/ini/windows)
set(INIPARSER_LIBRARY veska_ini)

set(VESKA_WIN32_PLATFORM_SOURCES
  platform/win32/ComLine.cpp
  platform/win32/LineFactory.cpp
  platform/win32/NamedMutex.cpp
  platform/win32/SocketLine.cpp
  platform/win32/SocketListener.cpp
  platform/win32/Winsock.cpp
)
set(VESKA_WIN32_SYSTEM_LIBRARIES ws2_32)
set(VESKA_WIN32_TRACING_SOURCES tracing/win32/TraceFile.cpp)
# MinGW's write() takes its count as unsigned int: the trace's writes (at most a day's pending
# lines, 32 KiB) are far below it, and the POSIX code stays as it is.
set_source_files_properties(tracing/CTracing.cpp PROPERTIES COMPILE_OPTIONS -Wno-conversion)

# veska_api.dll, its import library veska_api.lib and a module definition (veska_api.def) for
# linkers that make their own import library. Only what the headers mark is exported.
function(veska_windows_library target)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
  target_link_options(${target} PRIVATE -Wl,--output-def,${CMAKE_CURRENT_BINARY_DIR}/veska_api.def)
  target_link_libraries(${target} PRIVATE ${VESKA_WIN32_SYSTEM_LIBRARIES})
endfunction()

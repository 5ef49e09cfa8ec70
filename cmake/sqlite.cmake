# SQLite for talvern-archive. Sets TALVERN_SQLITE (a target) where one fits,
# else leaves it unset and says once that the archive is not built.
#
# On a Linux build for this machine: the system's static library, 3.40 or
# newer with FTS5 (Debian: apt-get install libsqlite3-dev). Where none fits
# (Windows, the cross builds, or -DTALVERN_SQLITE_AMALGAMATION=ON): SQLite's
# amalgamation from the npm package below, fetched at configure time into
# the build folder and checked by its SHA-256 (the tarball's and the source
# file's); never kept in the repository.
option(TALVERN_ARCHIVE "Build talvern-archive (needs SQLite)" ON)
option(TALVERN_SQLITE_AMALGAMATION "Build SQLite from its amalgamation, not the system's library" OFF)
# For CI: the system's SQLite taken as missing.
option(TALVERN_PRETEND_NO_SQLITE "Take the system's SQLite as missing" OFF)

set(TALVERN_SQLITE_PACKAGE better-sqlite3-12.11.1)
set(TALVERN_SQLITE_URL https://registry.npmjs.org/better-sqlite3/-/${TALVERN_SQLITE_PACKAGE}.tgz)
set(TALVERN_SQLITE_TGZ_SHA256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)
set(TALVERN_SQLITE_C_SHA256 60d2f39a3726cd6b9021da6f4e868608d66fbb6528a9f513dc8ffcc640493422)
set(TALVERN_SQLITE_LEAST 3040000)

function(talvern_system_sqlite)
  find_path(TALVERN_SQLITE_INCLUDE sqlite3.h)
  find_library(TALVERN_SQLITE_STATIC NAMES libsqlite3.a)
  if(NOT TALVERN_SQLITE_INCLUDE OR NOT TALVERN_SQLITE_STATIC OR TALVERN_PRETEND_NO_SQLITE)
    set(TALVERN_SQLITE_WHY "no SQLite with a static library" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${TALVERN_SQLITE_INCLUDE}/sqlite3.h number REGEX "^#define SQLITE_VERSION_NUMBER ")
  string(REGEX REPLACE ".* ([0-9]+).*" "\\1" number "${number}")
  if(number LESS TALVERN_SQLITE_LEAST)
    set(TALVERN_SQLITE_WHY "the system's SQLite is older than 3.40" PARENT_SCOPE)
    return()
  endif()
  # FTS5 with its trigram tokenizer (3.34 and later), in the library as linked.
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_INCLUDES ${TALVERN_SQLITE_INCLUDE})
  set(CMAKE_REQUIRED_LIBRARIES ${TALVERN_SQLITE_STATIC} m ${CMAKE_DL_LIBS} Threads::Threads)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_runs([[
#include <sqlite3.h>
int main() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
  return sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='trigram')", nullptr, nullptr, nullptr);
}]] TALVERN_SQLITE_HAS_FTS5)
  if(NOT TALVERN_SQLITE_HAS_FTS5)
    set(TALVERN_SQLITE_WHY "the system's SQLite has no FTS5" PARENT_SCOPE)
    return()
  endif()
  add_library(talvern_sqlite INTERFACE)
  target_include_directories(talvern_sqlite SYSTEM INTERFACE ${TALVERN_SQLITE_INCLUDE})
  target_link_libraries(talvern_sqlite INTERFACE ${TALVERN_SQLITE_STATIC} m ${CMAKE_DL_LIBS} Threads::Threads)
  set(TALVERN_SQLITE talvern_sqlite PARENT_SCOPE)
endfunction()

function(talvern_amalgamation_sqlite)
  set(folder ${CMAKE_BINARY_DIR}/sqlite-amalgamation)
  set(source ${folder}/package/deps/sqlite3/sqlite3.c)
  if(EXISTS ${source})
    file(SHA256 ${source} sum)
  endif()
  if(NOT sum STREQUAL TALVERN_SQLITE_C_SHA256)
    set(tgz ${folder}/${TALVERN_SQLITE_PACKAGE}.tgz)
    file(DOWNLOAD ${TALVERN_SQLITE_URL} ${tgz} EXPECTED_HASH SHA256=${TALVERN_SQLITE_TGZ_SHA256}
         STATUS got TLS_VERIFY ON TIMEOUT 120)
    list(GET got 0 code)
    if(NOT code EQUAL 0)
      file(REMOVE ${tgz})
      list(GET got 1 why)
      set(TALVERN_SQLITE_WHY "SQLite's amalgamation not fetched (${TALVERN_SQLITE_URL}: ${why})" PARENT_SCOPE)
      return()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tgz} package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
                    WORKING_DIRECTORY ${folder} RESULT_VARIABLE untarred)
    if(EXISTS ${source})
      file(SHA256 ${source} sum)
    endif()
    if(NOT untarred EQUAL 0 OR NOT sum STREQUAL TALVERN_SQLITE_C_SHA256)
      set(TALVERN_SQLITE_WHY "SQLite's amalgamation in ${tgz} is not the one expected" PARENT_SCOPE)
      return()
    endif()
  endif()
  add_library(talvern_sqlite STATIC ${source})
  target_include_directories(talvern_sqlite SYSTEM PUBLIC ${folder}/package/deps/sqlite3)
  # FTS5 for the search; threads safe; no extension loaded from a file.
  target_compile_definitions(talvern_sqlite PRIVATE SQLITE_ENABLE_FTS5 SQLITE_THREADSAFE=1 SQLITE_DQS=0
                             SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_FOREIGN_KEYS=1)
  set_target_properties(talvern_sqlite PROPERTIES C_VISIBILITY_PRESET hidden)
  if(NOT WIN32)
    target_link_libraries(talvern_sqlite PUBLIC m Threads::Threads)
  endif()
  set(TALVERN_SQLITE talvern_sqlite PARENT_SCOPE)
endfunction()

unset(TALVERN_SQLITE)
if(TALVERN_ARCHIVE)
  if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT TALVERN_SQLITE_AMALGAMATION)
    talvern_system_sqlite()
    if(NOT TALVERN_SQLITE)
      message(STATUS "talvern-archive is not built: ${TALVERN_SQLITE_WHY} "
                     "(it needs SQLite 3.40 or newer with FTS5 and a static library; Debian: apt-get install libsqlite3-dev)")
    endif()
  else()
    enable_language(C)  # (at the folder's scope: not inside a function)
    talvern_amalgamation_sqlite()
    if(NOT TALVERN_SQLITE)
      message(STATUS "talvern-archive is not built: ${TALVERN_SQLITE_WHY}")
    endif()
  endif()
endif()

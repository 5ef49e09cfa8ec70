# The fold, the query and the search index: a test program of their own.
add_executable(talvern_search_tests
  ${CMAKE_CURRENT_LIST_DIR}/../fold/fold_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/query_test.cpp
)
target_include_directories(talvern_search_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(talvern_search_tests PRIVATE talvern_search GTest::gtest_main)
if(TARGET talvern_search_index)
  target_sources(talvern_search_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/search_index_test.cpp)
  target_link_libraries(talvern_search_tests PRIVATE talvern_search_index)
endif()
target_compile_options(talvern_search_tests PRIVATE ${TALVERN_WARNINGS})
gtest_discover_tests(talvern_search_tests DISCOVERY_TIMEOUT 60)

# talvern-archive search against a scan of the store's texts folded by Python.
if(TARGET talvern-archive AND NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME archive_search COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../archive/search_test.py
             ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  endif()
endif()

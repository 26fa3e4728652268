add_test(NAME odbc.UnbindableTypeIsOneCompileError
         COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/unbindable -P ${CMAKE_CURRENT_SOURCE_DIR}/compile/UnbindableType.cmake)

if(TARGET quorvel-widgets)
  selvar_test(odbc_error_dialog_tests
    SOURCES ErrorDialogTest.cpp
    LIBS quorvel-widgets)
endif()

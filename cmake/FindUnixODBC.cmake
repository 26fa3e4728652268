# Finds the unixODBC driver manager and its installer library.
# Defines UnixODBC_FOUND and the imported targets UnixODBC::odbc and UnixODBC::odbcinst.
find_path(UnixODBC_INCLUDE_DIR sql.h)
find_library(UnixODBC_LIBRARY odbc)
find_library(UnixODBC_INST_LIBRARY odbcinst)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(UnixODBC
  REQUIRED_VARS UnixODBC_LIBRARY UnixODBC_INST_LIBRARY UnixODBC_INCLUDE_DIR)

if(UnixODBC_FOUND AND NOT TARGET UnixODBC::odbc)
  add_library(UnixODBC::odbc UNKNOWN IMPORTED)
  set_target_properties(UnixODBC::odbc PROPERTIES
    IMPORTED_LOCATION "${UnixODBC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${UnixODBC_INCLUDE_DIR}")
  add_library(UnixODBC::odbcinst UNKNOWN IMPORTED)
  set_target_properties(UnixODBC::odbcinst PROPERTIES
    IMPORTED_LOCATION "${UnixODBC_INST_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${UnixODBC_INCLUDE_DIR}")
endif()
mark_as_advanced(UnixODBC_INCLUDE_DIR UnixODBC_LIBRARY UnixODBC_INST_LIBRARY)

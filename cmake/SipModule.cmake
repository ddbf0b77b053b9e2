# Generation and compilation of the sip binding modules.
#
# One custom command runs sip-build over the whole project (pyproject.toml lists every
# binding); velm_add_sip_module() then compiles one binding's generated parts into an
# extension module in the package directory of the build tree.

file(GLOB_RECURSE VELM_SIP_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/core/*.sip ${CMAKE_SOURCE_DIR}/server/*.sip
     ${CMAKE_SOURCE_DIR}/core/*.sipset)
set(VELM_SIP_BINDINGS _core)
if(EXISTS ${CMAKE_SOURCE_DIR}/server/_server.sip)
  list(APPEND VELM_SIP_BINDINGS _server)
endif()

set(VELM_SIP_OUT ${CMAKE_BINARY_DIR}/sip)
set(VELM_SIP_OUTPUTS)
foreach(_b ${VELM_SIP_BINDINGS})
  string(REGEX REPLACE "^_" "" _short ${_b})
  list(APPEND VELM_SIP_OUTPUTS ${VELM_SIP_OUT}/${_b}/sip.h ${VELM_SIP_OUT}/${_b}/sipAPI${_b}.h
       ${VELM_SIP_OUT}/${_b}/${_b}.pyi)
  math(EXPR _last "${VELM_SIP_PARTS} - 1")
  foreach(_k RANGE ${_last})
    list(APPEND VELM_SIP_OUTPUTS ${VELM_SIP_OUT}/${_b}/sip_${_short}part${_k}.cpp)
  endforeach()
endforeach()

add_custom_command(
  OUTPUT ${VELM_SIP_OUT}/stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/sipgen.py
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/sip-staging ${VELM_SIP_OUT}
          ${VELM_SIP_PARTS} ${VELM_SIP_BINDINGS}
  COMMAND ${CMAKE_COMMAND} -E touch ${VELM_SIP_OUT}/stamp
  BYPRODUCTS ${VELM_SIP_OUTPUTS}
  DEPENDS ${VELM_SIP_FILES} ${CMAKE_SOURCE_DIR}/pyproject.toml ${CMAKE_SOURCE_DIR}/project.py
          ${CMAKE_SOURCE_DIR}/scripts/sipgen.py ${CMAKE_SOURCE_DIR}/scripts/sipfast.py
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Generating the binding sources with sip-build"
  VERBATIM)
add_custom_target(velm_sip_generate DEPENDS ${VELM_SIP_OUT}/stamp)

function(velm_add_sip_module NAME)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  string(REGEX REPLACE "^_" "" _short ${NAME})
  set(_srcs)
  math(EXPR _last "${VELM_SIP_PARTS} - 1")
  foreach(_k RANGE ${_last})
    list(APPEND _srcs ${VELM_SIP_OUT}/${NAME}/sip_${_short}part${_k}.cpp)
  endforeach()
  set_source_files_properties(${_srcs} PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON)

  Python3_add_library(${NAME} MODULE WITH_SOABI ${_srcs})
  add_dependencies(${NAME} velm_sip_generate)
  # core/conversions: the building blocks of the container conversions, which every binding
  # module that uses (or instantiates) the conversions of velm._core compiles.
  target_include_directories(${NAME} PRIVATE ${VELM_SIP_OUT}/${NAME} ${CMAKE_SOURCE_DIR}/core/conversions)
  # The generated wrappers call protected members directly (sip's protected-is-public).
  target_compile_definitions(${NAME} PRIVATE protected=public)
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBS}
    Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Xml Qt5::Network Qt5::Sql Qt5::Svg Qt5::PrintSupport)
  # Generated code is large: a fixed optimisation level, no debug information, and none of
  # the warnings that the generator's patterns trigger by design.
  separate_arguments(_opt UNIX_COMMAND "${VELM_SIP_OPT}")
  target_compile_options(${NAME} PRIVATE ${_opt} -g0 -w)
  set_target_properties(${NAME} PROPERTIES
    AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${VELM_PACKAGE_DIR}
    # The native libraries sit beside the modules, in the build tree as once installed.
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${NAME} LIBRARY DESTINATION ${VELM_INSTALL_PACKAGE_DIR})

  # The module's type stub, beside it (the package carries the py.typed marker).
  set(_stub ${VELM_PACKAGE_DIR}/${NAME}.pyi)
  add_custom_command(OUTPUT ${_stub}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELM_SIP_OUT}/${NAME}/${NAME}.pyi ${_stub}
    DEPENDS ${VELM_SIP_OUT}/stamp VERBATIM)
  add_custom_target(${NAME}_stub ALL DEPENDS ${_stub})
  add_dependencies(${NAME}_stub velm_sip_generate)
  install(FILES ${_stub} DESTINATION ${VELM_INSTALL_PACKAGE_DIR})
endfunction()

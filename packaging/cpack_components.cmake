# Read by cpack for each generator it runs: the components of the install
# rules that kind of package holds (deb.cmake lists them).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL ${CPACK_LUMIVEX_DEB_COMPONENTS})
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_COMPONENTS_ALL ${CPACK_LUMIVEX_RPM_COMPONENTS})
  # CPack's RPM generator asks `${RPM_EXECUTABLE} --suggests` whether rpm
  # takes weak dependencies, but finds only rpmbuild: without rpm found here
  # it drops Suggests as unsupported.
  find_program(RPM_EXECUTABLE rpm)
endif()

# Fails the build when a DOS program is larger than its budget, and removes it
# so that the next build tries again. -DFILE=... -DLIMIT=<bytes>
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE} is ${size} bytes, over its budget of ${LIMIT} bytes")
endif()
message(STATUS "${FILE}: ${size} of ${LIMIT} bytes")

# cmake -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz> -P Gzip.cmake
#
# Compresses INPUT into OUTPUT with gzip -9n: best compression, and neither
# the file name nor its time stamp in the header, so that every build gives
# the same bytes.
execute_process(COMMAND "${GZIP}" -9nc "${INPUT}"
                OUTPUT_FILE "${OUTPUT}.tmp"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "gzip -9n ${INPUT} failed: ${status}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

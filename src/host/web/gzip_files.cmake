# cmake -DFOLDER=DIR -DFILES=a,b -P gzip_files.cmake: writes DIR/FILE.gz beside each FILE, as
# gzip -9 makes it without a name or a time inside (the same bytes from the same file), for
# servers that send a file's gzipped copy to browsers that take it.
find_program(GZIP gzip REQUIRED)
string(REPLACE "," ";" FILES "${FILES}")
foreach(file ${FILES})
  execute_process(COMMAND ${GZIP} -9 -n -c ${FOLDER}/${file}
    OUTPUT_FILE ${FOLDER}/${file}.gz.part RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${FOLDER}/${file}: ${status}")
  endif()
  file(RENAME ${FOLDER}/${file}.gz.part ${FOLDER}/${file}.gz)
endforeach()

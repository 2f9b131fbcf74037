# Makes one .docx template: the shared parts of _parts/, the document's main
# text BODY (its paragraphs and tables) and, when given, its page header
# HEADER wrapped into their parts, zipped into OUT through a temporary file.
# Run as: cmake -DBODY=… [-DHEADER=…] -DPARTS=… -DWORK=… -DOUT=… -P zip_docx.cmake
set(ns "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"")
set(decl "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${PARTS}/" DESTINATION "${WORK}")
file(READ "${BODY}" body)
file(WRITE "${WORK}/word/document.xml" "${decl}<w:document ${ns}><w:body>${body}<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1418\" w:header=\"567\" w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>\n")
set(header "<w:p/>")
if(HEADER)
  file(READ "${HEADER}" header)
endif()
file(WRITE "${WORK}/word/header1.xml" "${decl}<w:hdr ${ns}>${header}</w:hdr>\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}.tmp" --format=zip "[Content_Types].xml" _rels word
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OUT}: the template could not be zipped")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
file(REMOVE_RECURSE "${WORK}")

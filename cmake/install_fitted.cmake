# Run by `cmake --install` (see the top-level CMakeLists.txt): copies the
# manual pages and the operations kit into the prefix being installed to.
# They are written for the default prefix, /usr/local; each copy names the
# programs and files where this install puts them instead, so that the
# units, the wrapper and the pages fit --prefix (DESTDIR is honoured).
#   KESTREL_FITTED_STAGE   a directory of the build tree for the copies
#   KESTREL_FITTED_SETS    DESTINATION;MODE;FILES... sets, one per variable
#                          named in this list
foreach(set IN LISTS KESTREL_FITTED_SETS)
  set(files ${${set}})
  list(POP_FRONT files destination mode)
  string(REPLACE "," ";" permissions "${mode}")
  foreach(source IN LISTS files)
    get_filename_component(name "${source}" NAME)
    file(READ "${source}" text)
    string(REPLACE "/usr/local/bin" "${CMAKE_INSTALL_PREFIX}/bin" text "${text}")
    string(REPLACE "/usr/local/share" "${CMAKE_INSTALL_PREFIX}/share" text "${text}")
    set(copy "${KESTREL_FITTED_STAGE}/${destination}/${name}")
    file(WRITE "${copy}" "${text}")
    file(INSTALL "${copy}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}"
         FILE_PERMISSIONS ${permissions})
  endforeach()
endforeach()

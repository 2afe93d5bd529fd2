# Installs the build into a fresh prefix, checks what the desktop needs is there, and starts the
# installed program. Arguments: BUILD, PREFIX, PROGRAM, VERSION_TEXT, ICON_SIZES.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(expected bin/${PROGRAM} share/applications/${PROGRAM}.desktop
             share/icons/hicolor/scalable/apps/${PROGRAM}.svg)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Each icon is a PNG of its folder's size: the width and height of its header.
foreach(size IN LISTS ICON_SIZES)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${PROGRAM}.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "not installed: ${icon}")
  endif()
  file(READ ${icon} signature LIMIT 8 HEX)
  file(READ ${icon} header OFFSET 16 LIMIT 8 HEX)
  math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${side}" 2 -1 side)
  string(TOLOWER "${side}" side)
  string(LENGTH "${side}" digits)
  math(EXPR padding "8 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT header STREQUAL "${zeros}${side}${zeros}${side}")
    message(FATAL_ERROR "${icon} is no ${size} x ${size} PNG (${signature} ${header})")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/${PROGRAM}.desktop entry)
foreach(line "Exec=${PROGRAM}" "Icon=${PROGRAM}")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()

# Started from the prefix, in a folder of its own, away from the build.
execute_process(COMMAND ${PREFIX}/bin/${PROGRAM} --version WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT output STREQUAL "${VERSION_TEXT}\n")
  message(FATAL_ERROR "${PREFIX}/bin/${PROGRAM} --version gave ${result}: '${output}'\n${errors}")
endif()
file(REMOVE_RECURSE ${PREFIX})

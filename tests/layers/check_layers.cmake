# Fails when a source file includes from a layer above its own.
#   cmake -DSOURCE_DIR=<checkout>/src -P check_layers.cmake
#
# The layers, bottom-up: a folder of src/ may include from its own folder and
# from folders of a lower rank only. Folders of one rank do not include each
# other. A new folder of src/ must be given its rank here.
set(rank_base 0)
set(rank_model 1)
set(rank_solver 2)
set(rank_run 3)
# Steady states and their branches, on the run layer's parameters; the
# sweeps store them and the pictures read their files.
set(rank_steady 4)
# Protocols: runs whose parameters change at chosen times, on the run layer.
set(rank_protocol 4)
set(rank_sweep 5)
set(rank_plot 5)
# The page in the browser and its JSON API, over the library API and the
# steady states.
set(rank_explore 5)
# The analysis tools build on the sweeps and the readers of the result files.
set(rank_sens 6)
set(rank_fit 6)
set(rank_app 7)
# The Python module, beside the programs.
set(rank_bindings 7)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
set(problems "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED rank_${folder} OR folder STREQUAL source)
    string(APPEND problems "src/${source}: folder '${folder}' has no layer in tests/layers/check_layers.cmake\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      string(APPEND problems "src/${source}: include \"${included}\" names no folder\n")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" target "${included}")
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED rank_${target})
      string(APPEND problems "src/${source}: includes \"${included}\", from no known layer\n")
    elseif(NOT rank_${target} LESS rank_${folder})
      string(APPEND problems "src/${source}: includes \"${included}\" from the layer ${target}/, which is not below ${folder}/\n")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(problems)
  # NOTICE prints the lines as they are (an error message would rewrap them).
  message(NOTICE "${problems}")
  message(FATAL_ERROR "includes against the layers (listed above)")
endif()
message(STATUS "${count} source files include only from their own or lower layers")

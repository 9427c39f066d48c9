# The house rules that a compiler does not check (docs/DEVELOPING.md):
#  1. includes point down the layers;
#  2. nothing outside OrvoUtilities/Platform/ calls the operating system;
#  3. every exported header is included by the umbrella header OrvoUtilities.h;
#  4. the library includes the foundation's internal headers by name, not by path;
#  5-7. no source of the library or the tool passes 600 lines, no function there 80 lines, and
#     private fields are named m_name (tests/check_source_rules.py, run with python3).
# Run as: cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "pass -DSOURCE_DIR=<repository>")
endif()
set(lib ${SOURCE_DIR}/OrvoUtilities)

# --- Layers -------------------------------------------------------------------------------------
# Every library file belongs to one layer, found from its name (without extension). A file of a
# layer may include files of the layers listed after ORVO_MAY_INCLUDE_<layer> (its own included).
set(ORVO_LAYERS platform foundation streams configuration threads operator mathematics expressions)
set(ORVO_LAYER_foundation
  "^Orvo(String|StringInternal|StringNumberText|StringSearch|StringOperators|Assert|AssertSites|Constants|ConstantsInternal|System|Array|BoolArray|IntArray|ListOfDouble|HashTable|MapWrapper|PriorityQueueWrapper|Export|TicksInternal|FileText)$")
set(ORVO_LAYER_streams
  "^Orvo(Stream|StreamInternal|Manip|StreamSections|Storage|RecordReader|RecordParser|RecordParserInternal|RecordLayoutInternal|JSONStream)$")
set(ORVO_LAYER_configuration
  "^Orvo(CustomEnvironment|GlobalParameters|GlobalParametersCustomValues|OptionCatalog|ConfigurationInternal|AutoConstrainingParameters)$")
set(ORVO_LAYER_threads "^OrvoThread(Manager|Table)?$")
set(ORVO_LAYER_operator
  "^Orvo(Operator|MeasureTime|ExternalObject|UnderPlayBack|TraceEvents|TraceEventsInternal)$")
set(ORVO_LAYER_expressions "^OrvoExpressionTerm$")
set(ORVO_LAYER_mathematics
  "^(Orvo3Point|Orvo3Vector|Orvo3x3Matrix|OrvoTransformation|OrvoVector|OrvoMatrix[A-Za-z]*|OrvoSparse[A-Za-z]*|OrvoGaussJordan[A-Za-z]*|OrvoSimd)$")

set(ORVO_MAY_INCLUDE_platform platform)
set(ORVO_MAY_INCLUDE_foundation platform foundation)
set(ORVO_MAY_INCLUDE_streams platform foundation streams)
set(ORVO_MAY_INCLUDE_configuration platform foundation streams configuration)
set(ORVO_MAY_INCLUDE_threads platform foundation streams configuration threads)
set(ORVO_MAY_INCLUDE_operator platform foundation streams configuration threads operator)
set(ORVO_MAY_INCLUDE_mathematics platform foundation streams configuration threads mathematics)
set(ORVO_MAY_INCLUDE_expressions platform foundation streams expressions)

# Sources (never headers) that call a layer above at link time, each for a reason. A new entry
# here needs the same kind of reason; a header never includes upwards.
set(ORVO_UPWARD_CALLS
  # The reporter writes to the trace stream of the global parameters.
  "OrvoAssert.cpp -> OrvoGlobalParameters.h"
  "OrvoAssert.cpp -> OrvoStream.h"
  # Record files and the trace stream take their options from the global parameters.
  "OrvoStorage.cpp -> OrvoGlobalParameters.h"
  "OrvoStream.cpp -> OrvoGlobalParameters.h"
  "OrvoStream.cpp -> OrvoConfigurationInternal.h"
  "OrvoStreamSections.cpp -> OrvoGlobalParameters.h"
  "OrvoStreamSections.cpp -> OrvoCustomEnvironment.h"
  # Initialize resets the play-back marker.
  "OrvoGlobalParameters.cpp -> OrvoUnderPlayBack.h"
  # The two-thread solve marks its search and elimination tasks as trace events.
  "OrvoSparseGaussJordanTwoThread.cpp -> OrvoTraceEventsInternal.h")


# --- Operating-system headers and calls ----------------------------------------------------------
set(ORVO_OS_HEADERS
  "windows\\.h|winbase\\.h|unistd\\.h|sys/[a-z_]+\\.h|fcntl\\.h|dlfcn\\.h|pthread\\.h|signal\\.h|csignal|io\\.h|direct\\.h|dirent\\.h|fenv\\.h|cfenv|filesystem|intrin\\.h")
set(ORVO_OS_CALLS
  "(getenv|setenv|putenv|unsetenv|_putenv|_wputenv|popen|dlopen|dlsym|dlclose|LoadLibrary[A-Za-z]*|GetProcAddress|FreeLibrary|pthread_[a-z_]+|fesetround|fegetround|_controlfp[a-z_]*|CreateThread|CreateEvent[A-Za-z]*|WaitForSingleObject|Sleep|usleep|nanosleep|clock_gettime|QueryPerformance[A-Za-z]*|std::system|std::filesystem::[a-z_]+) *\\(")

function(orvo_layer_of name out)
  if(name MATCHES "^OrvoPlatform")
    set(${out} platform PARENT_SCOPE)
    return()
  endif()
  foreach(layer IN LISTS ORVO_LAYERS)
    if(DEFINED ORVO_LAYER_${layer} AND name MATCHES "${ORVO_LAYER_${layer}}")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE files ${lib}/*.h ${lib}/*.cpp)
foreach(path IN LISTS files)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${path})
  get_filename_component(file ${path} NAME)
  get_filename_component(name ${path} NAME_WE)
  get_filename_component(ext ${path} LAST_EXT)
  if(rel MATCHES "^OrvoUtilities/Platform/")
    set(layer platform)
  elseif(name STREQUAL "OrvoUtilities")
    continue()  # the umbrella header includes everything
  else()
    orvo_layer_of(${name} layer)
  endif()
  if(NOT layer)
    list(APPEND problems "${rel}: in no layer (add its name to a layer in tests/check_layers.cmake)")
    continue()
  endif()
  file(STRINGS ${path} lines)
  foreach(line IN LISTS lines)
    # 1. Includes of library files point down.
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target ${CMAKE_MATCH_1})
      get_filename_component(targetFile ${target} NAME)
      get_filename_component(targetName ${target} NAME_WE)
      if(target MATCHES "^Platform/")
        set(targetLayer platform)
      else()
        orvo_layer_of(${targetName} targetLayer)
      endif()
      if(target MATCHES "^OrvoUtilities\\.m/src/")
        list(APPEND problems "${rel}: includes ${target} by path (include \"${targetFile}\")")
      endif()
      if(targetLayer AND NOT targetLayer IN_LIST ORVO_MAY_INCLUDE_${layer})
        if(ext STREQUAL ".h" OR NOT "${file} -> ${targetFile}" IN_LIST ORVO_UPWARD_CALLS)
          list(APPEND problems "${rel}: ${layer} includes ${target} (${targetLayer}), a layer above")
        endif()
      endif()
    endif()
    # 2. Operating-system headers and calls stay in the platform layer.
    if(NOT layer STREQUAL "platform")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(${ORVO_OS_HEADERS})>")
        list(APPEND problems "${rel}: includes <${CMAKE_MATCH_1}> outside the platform layer")
      endif()
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "(^|[^A-Za-z0-9_.>])${ORVO_OS_CALLS}")
        list(APPEND problems "${rel}: calls ${CMAKE_MATCH_2} outside the platform layer")
      endif()
    endif()
  endforeach()
endforeach()

# 3. The umbrella header includes every exported header.
file(STRINGS ${lib}/ProtectedInterfaces/OrvoUtilities.h umbrella REGEX "#[ \t]*include")
file(GLOB exported RELATIVE ${lib}/ProtectedInterfaces ${lib}/ProtectedInterfaces/*.h)
foreach(header IN LISTS exported)
  if(header STREQUAL "OrvoUtilities.h")
    continue()
  endif()
  string(REPLACE "." "\\." pattern "${header}")
  if(NOT umbrella MATCHES "\"${pattern}\"")
    list(APPEND problems "OrvoUtilities/ProtectedInterfaces/${header}: missing from OrvoUtilities.h")
  endif()
endforeach()

# 5-7. File and function lengths and field names.
find_program(ORVO_PYTHON3 python3)
if(NOT ORVO_PYTHON3)
  list(APPEND problems "python3 not found: it checks lengths and field names (scripts/deps.sh test)")
else()
  execute_process(COMMAND ${ORVO_PYTHON3} ${SOURCE_DIR}/tests/check_source_rules.py ${SOURCE_DIR}
                  OUTPUT_VARIABLE shape RESULT_VARIABLE shapeResult)
  if(NOT shapeResult EQUAL 0)
    string(STRIP "${shape}" shape)
    string(REPLACE "\n" ";" shape "${shape}")
    list(APPEND problems ${shape})
  endif()
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "house rules broken:\n${text}")
endif()
list(LENGTH files count)
message(STATUS "layers, platform calls, the umbrella header, lengths and field names hold (${count} files)")

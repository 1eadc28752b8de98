# Every third-party dependency is found here, once.

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Network Charts
             PrintSupport Svg Test)

# Debian's VTK config needs MPI's C bindings found first.
find_package(MPI COMPONENTS C)
find_package(VTK 9.1 REQUIRED COMPONENTS
  CommonCore CommonDataModel CommonExecutionModel CommonMath CommonTransforms
  FiltersCore FiltersSources FiltersGeneral FiltersGeometry FiltersExtraction FiltersFlowPaths
  FiltersModeling FiltersPoints FiltersVerdict FiltersHybrid
  IOGeometry IOImage IOLegacy IOXML
  InteractionStyle InteractionWidgets
  RenderingCore RenderingOpenGL2 RenderingAnnotation RenderingFreeType RenderingLabel
  ImagingCore
)
set(VRIX_VTK_RENDER_LIBS VTK::RenderingCore VTK::RenderingOpenGL2 VTK::InteractionStyle
    VTK::RenderingFreeType VTK::FiltersSources)

find_package(OpenCASCADE REQUIRED)
# Debian's OpenCASCADE targets carry no include directory: one interface target for the
# modelling toolkits, another for STEP exchange.
add_library(vrix_occt INTERFACE)
target_include_directories(vrix_occt SYSTEM INTERFACE ${OpenCASCADE_INCLUDE_DIR})
target_link_libraries(vrix_occt INTERFACE TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo
                      TKTopAlgo TKPrim TKBO TKShHealing TKMesh)
add_library(vrix_occt_step INTERFACE)
target_link_libraries(vrix_occt_step INTERFACE vrix_occt TKXSBase TKSTEPBase TKSTEPAttr TKSTEP209
                      TKSTEP)

# SHA-256 with the processor's hashing instructions (project file digests).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

find_package(GTest)
find_package(benchmark)

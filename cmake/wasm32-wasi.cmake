# Toolchain for the WebAssembly build of the engine: clang-14 with Debian's
# wasi-libc and libc++ for wasm32.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# Bulk memory (memory.copy/fill for the engine's copies), float-to-int
# conversions that saturate instead of trapping, sign extension and 128-bit
# SIMD: WebAssembly 2.0 instructions that every browser and web view the site
# supports carries; the module is smaller and its copies, conversions and
# loops over bytes and coordinates faster with them.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -mbulk-memory -mnontrapping-fptoint -msign-ext -msimd128")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

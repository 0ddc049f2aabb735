# AddressSanitizer + UndefinedBehaviorSanitizer for the whole tree; undefined
# behaviour aborts so that a test cannot pass over it.
set(TARV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(${TARV_SANITIZE_FLAGS})
add_link_options(${TARV_SANITIZE_FLAGS})

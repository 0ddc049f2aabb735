# Every target of the project builds warning-clean with these.
add_compile_options(-Wall -Wextra)

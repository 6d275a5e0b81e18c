# cmake -DSOURCE=<program> -DOUTPUT=<path> -P TakeProgram.cmake: OUTPUT becomes a hard link to
# SOURCE (a copy when the two lie on different file systems).
file(REMOVE "${OUTPUT}")
file(CREATE_LINK "${SOURCE}" "${OUTPUT}" COPY_ON_ERROR)

#pragma once

// The stream pipeline allocates and frees buffers of a sample's size several times per sample
// on more than one thread. By default the C library hands the free top of a thread's heap back
// to the kernel as soon as 128 KiB are free there, and takes it back, as fresh zeroed pages, for
// the next sample: that page churn costs more than copying the samples. This keeps up to 16 MiB
// free per heap for reuse and serves blocks up to 16 MiB (the largest frame is 8 MiB) from the
// heap rather than from a mapping of their own. Process-wide and idempotent.
void keepFreedHeapForReuse();

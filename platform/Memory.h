// SPDX-License-Identifier: GPL-3.0-or-later
// How the program asks the C library to manage memory.
#pragma once

// Keeps the blocks of freed pictures for the next ones instead of handing them back
// to the system. Every load and every re-encode allocates several buffers of the
// picture's size (72 MB at 24 megapixels); fresh pages from the system cost a page
// fault each, which made a quality change at 24 megapixels twice as slow.
void KeepFreedPictureMemory();

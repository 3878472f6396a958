#pragma once
// Identifiers of the pictures compiled into the executable; shared by
// resources/VxUpdate.rc and the window code.

#define VX_IDB_SIDE_PICTURE 101
#define VX_IDI_STATE_PENDING 201
#define VX_IDI_STATE_DONE 202
#define VX_IDI_STATE_SKIPPED 203

#pragma once

/* Graphics and accelerator cards, their drivers, hardware transcoding and video memory. */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

enum {
    GPU_KIND_OTHER = 0,
    GPU_KIND_INTERNAL = 1,
    GPU_KIND_EXTERNAL = 2,
    GPU_KIND_FPGA = 3,
    GPU_KIND_VPU = 4
};
/** The card may be used by the system. */
#define GPU_FLAG_USABLE 2

typedef struct GPU_INFO {
    int id;
    char vendor[64];
    char name[128];
    int internal; /**< 1 for the board's own graphics */
    int flags;
    int kind;
} GPU_INFO;

typedef struct GPU_DRIVER_STATUS {
    int active_status;
    int real_status;
    char driver_zpkg[32]; /**< the package of the driver */
    int driver_installed;
    char in_use[64];
    int transcode;
    int display;
    int pcie_slot;
} GPU_DRIVER_STATUS;

/** The tool prints memory and power as "first/second". */
typedef struct GPU_LIVE_STATUS {
    int temperature;
    int usage;
    int memory_second;
    int memory_first;
    int fan;
    int power_second;
    int power_first;
} GPU_LIVE_STATUS;

typedef struct VRAM_USAGE {
    int64_t size;
    int64_t usage;
} VRAM_USAGE;

/** 0 with an array that the caller frees and its length; -1 when the cards cannot be listed; -10 out of
 * memory. */
int Get_GPU_List(GPU_INFO **list, int *count);
/** 0 with the level of support, else -1. */
int Get_GPU_Support(int *level);
/** The yes/no questions answer 1 or 0; 0 also when the tool cannot answer. */
int Is_GPU_Support(void);
int Is_dGPU_Support(void);
int Is_dGPU_Fully_Support_HVX(void);
int Is_Accelerator_Card_Support(void);
int Is_GPU_Need_Iommu_Workground(int id);
int Is_Change_GPU_Mode_Reboot(int id, int mode);
/** 0, or -1 when the tool cannot be asked or reports a failure. */
int Kick_GPU_Iommu_State(int id, int state);
/** 0 when the tool answered; fields it did not name are left alone. Else -1. */
int Get_GPU_Driver_Status(int id, GPU_DRIVER_STATUS *status);
int Get_GPU_Status(int id, GPU_LIVE_STATUS *status);
/** Modes 0, 1, 2, 4 and 8 of the driver; 0 when the tool succeeded, else -1. */
int Set_GPU_Driver_Mode(int id, int mode, int a, int b);
int Reset_GPU_Driver_Mode(int id);

/** 1 when a card other than the board's own is in, or one that the system may use; else 0. */
int Is_dGPU_Insert(void);
int Is_HVX_Usable_dGPU_Insert(void);
/** 1 when hardware transcoding is offered, 0 when it is not, -1 when the unit cannot do it at all. */
int HWTS_Support(void);
/** 1 when it is offered and the codec package's switch is on, else 0. */
int Is_HWTS_Enabled(void);
/** 1 when discrete cards are supported, else whether the board has HDMI. */
int HDVELK_Support(void);
/** The transcoding switch of the applications; 1 unless it is set. */
int Transcode_Support(void);

/** 1 when the video memory of the board's graphics can be set, else 0. */
int Is_Vram_Support(void);
/** 0 with the size in megabytes (512 when the tool says nothing), else -1. */
int Get_Vram_Size(int *megabytes);
/** 0 when the tool took the size, else -1. */
int Set_Vram_Size(int megabytes);
/** 0 when the tool could be asked (numbers it did not print are 0), else -1. */
int Get_Vram_Usage(VRAM_USAGE *usage);
/** 1 when a virtual machine is running, else 0. */
int Is_VMs_Running(void);

OSTRA_END_DECLS

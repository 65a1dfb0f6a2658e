#pragma once

/*
 * Questions about the hardware: the board's edition, the processors, QuickAssist, SR-IOV and PCI
 * pass-through devices, the SSD-cache conversion, the power-button bypass and the temperature offsets of
 * some older processors. Yes/no questions answer 1 or 0, and 0 also when the tool cannot answer.
 */

#include <ostra/decls.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

typedef struct SRIOV_DEV_INFO {
    char obj_index[257];
    char vendor_device_id[257];
    char vendor_name[257];
    char device_name[257];
    char device_type[20];
    uint64_t pci_slot;
    char function_type[8];
    char pf_id[257];
    char pci_domain_num[16];
    char pci_bus_num[8];
    char pci_device_num[8];
    char pci_func_num[8];
    char resource_assign[16];
    char resource_use[263];
} SRIOV_DEV_INFO;

typedef struct PT_DEV_INFO {
    char obj_index[257];
    char vendor_device_id[257];
    char vendor_name[257];
    char device_name[257];
    char device_type[20];
    uint64_t pci_slot;
    char function_type[8];
    char pf_id[257];
    char pci_domain_num[16];
    char pci_bus_num[8];
    char pci_device_num[8];
    char pci_func_num[8];
    char resource_assign[16];
    char resource_use[257];
    char nic_name[257];
    int primary_vga;
    int iommu_group;
    int class_id;
} PT_DEV_INFO;

typedef struct SRIOV_SLOT_ENTRY {
    int slot;
    int value;
} SRIOV_SLOT_ENTRY;

typedef struct SRIOV_GLOBAL_INFO {
    SRIOV_SLOT_ENTRY *entries;
    int count;
} SRIOV_GLOBAL_INFO;

/** A processor model whose sensors read too high, and by how much. */
typedef struct ENV_CFG {
    char model[80];
    int cpu_offset;
    int system_offset;
} ENV_CFG;

/** The known models; the last row, "Nothing", stands for all others. */
extern const ENV_CFG env_cfg[8];

/** The yes/no questions of the hardware tool: the edition, QuickAssist, SR-IOV and the power-button bypass.
 */
int Is_APEX_Dedicated_Model(void);
int Is_Intel_QAT_Support(void);
int Is_SRIOV_Support(void);
int Is_PowerBtn_ByPass_Support(void);
int Get_PowerBtn_ByPass(void);
/** The runner's result of telling the tool; on is 1, anything else off. */
int Set_PowerBtn_ByPass(int on);
/** 1 while the storage tool converts the SSD cache, else 0. */
int Is_SSD_Cache_Upgrading(void);

/** The lists return 0 with an array that the caller frees and its length, or -1. */
int Get_SRIOV_Dev_List(SRIOV_DEV_INFO **list, int *count);
int Get_Support_PT_Dev_List(PT_DEV_INFO **list, int *count);
/** 0 with a record to free with Free_SRIOV_Global_Info (NULL when there is none), or -1. */
int Get_SRIOV_Global_Info(SRIOV_GLOBAL_INFO **info);
void Free_SRIOV_Global_Info(SRIOV_GLOBAL_INFO *info);
/** Fills the fields that the tool names for one device; 0 when it could be asked, else -1. */
int Get_SRIOV_Dev_Info(int index, SRIOV_DEV_INFO *info);

/** 0 with the number of processors online and present, else -1. */
int Get_CPU_Online_Count(int *online, int *present);
/** The row of env_cfg for this processor, or -1. */
int grep_cpuinfo(void);
/** The offsets to take from the sensors' readings; 0 for other processors. */
int Get_Sys_Descreased_Temp(void);
int Get_CPU_Descreased_Temp(void);

OSTRA_END_DECLS

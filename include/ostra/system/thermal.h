#pragma once

/*
 * Temperature thresholds, the fan duty (0 to 255) of the smart, custom and manual fan policies, the
 * settings behind them, the disk-free-space alert and the power supplies' own sensor. Temperatures are in
 * degrees Celsius.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 unless the unit has no controllable fan. */
int Is_Fan_Support(void);
/** 1 when the fan runs at a fixed speed, 0 when it is smart. The setter stores 1 as fixed, else smart. */
int Get_Fan_Action(void);
int Set_Fan_Action(int fixed);

/* The getters below return the stored number or its default, the setters 1 when the setting was written,
 * else 0. */
/** The speed of the manual fan policy. */
int Get_Fan_Speed(void);
int Set_Fan_Speed(int speed);
/** Non-zero when the custom fan policy is on. */
int Is_Custom_Temp_Enable(void);
/** 0 for Celsius, anything else for Fahrenheit. */
int Get_Custom_Temp_Type(void);
/** The custom policy's bands of system temperature, in the degrees of its type. */
int Get_Custom_Temp_Low(void);
int Get_Custom_Temp_High(void);
int Get_Custom_Temp_Stop(void);

/** The free space below which a disk raises the alert. */
int Get_Disk_Free_Size_Alert(void);
int Set_Disk_Free_Size_Alert(int size);
/** 1 when the alert is on, else 0. */
int Is_Disk_Free_Size_Alert_Enabled(void);
/** Stores the switch and starts or stops the disk-size check; 0, or -EIO when it cannot be stored. */
int Enable_Disk_Free_Size_Alert(int on);

enum { TEMP_SENSOR_CPU = 0, TEMP_SENSOR_SYSTEM = 1, TEMP_SENSOR_DISK = 2, TEMP_SENSOR_SSD = 3 };
enum { TEMP_RECOVERY = 0, TEMP_WARNING = 1, TEMP_CRITICAL = 2, TEMP_SHUTDOWN = 3 };
/** The threshold of a kind for a sensor; -1 for any other sensor or kind. */
int Get_Temp_Threshold(int sensor, int kind);
/** The warning and critical temperatures of an expansion enclosure; 1 when its model is known, else 0. */
int Get_JBOD_Temp_Threshold(const char *model, int *warning, int *critical);

/** 1 when the hardware settings switch on the fan policies, or dividing the fans; else 0. */
int ZFAN_Is_Enable(void);
int FAN_Mode_Is_Divide(void);
/** The fan duty for these temperatures under each policy. The third temperature is not used. */
int ZFAN_Get_Smart_PWM(int cpu, int system, int spare, int disk);
int ZFAN_Get_Custom_PWM(int cpu, int system, int spare, int disk);
int ZFAN_Get_Manual_PWM(int cpu, int system, int spare, int disk);

/**
 * Reads the temperature of power supply 0, 1 or 2. Returns 0 with it, -1 when the supply is off, and -2 when
 * it cannot be read or reads 101 or more. A bus that cannot be opened is not tried again by the process.
 */
int pmbus_read_power_status(int supply, int *temperature);

OSTRA_END_DECLS

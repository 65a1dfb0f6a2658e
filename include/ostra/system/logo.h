#pragma once

/*
 * The logo pictures: the built-in ones and uploads, kept in a store on the flash with a preview in the web
 * server's images. Picture 0 is the upload, 1 to 6 the stored ones.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 unless the model does not offer changing the logo. */
int Is_Logo_Support(void);
/** Puts the chosen picture in place; the exit status of the init script. */
int LOGO_Start(void);

/**
 * Read and write the path of a picture. Both return 1, also for an index outside 0 to 6, which does nothing;
 * the setter 0 when the path cannot be written.
 */
int LOGO_Get_PIC(char *buffer, int size, int index);
int LOGO_Set_PIC(const char *path, int index);
/** 1 with the web path of a picture's preview, 0 when it does not fit. */
int LOGO_Get_Preview_PIC(char *buffer, int size, int index);
/** 1 with the path of a file of the picture store, 0 when it does not fit. */
int logo_get_full_path(char *buffer, int size, const char *name);
/** 1 when an upload is pending, else 0. */
int LOGO_Check_Session_Exist(void);

/** The number of the last stored upload, at least 10. */
int LOGO_Get_Counter(void);
/** The setters return 0, or a negative errno value when the setting cannot be written. */
int LOGO_Set_Counter(int counter);
int LOGO_Get_Index(void);
int LOGO_Set_Index(const char *index);
int LOGO_Set_Default(const char *path);
int LOGO_Set_Upload(const char *path);
int LOGO_Set_Limit(const char *limit);

/**
 * Stores the upload as the next picture, in the store and as a preview. Returns the first non-zero exit
 * status of the copies, 0 when both succeeded, or -1 for a stored path that cannot be copied safely.
 */
int LOGO_Replace_PIC(void);
/**
 * Removes a picture and its preview; the first non-zero exit status, 1 for an index that names no picture,
 * or -1 as for LOGO_Replace_PIC.
 */
int LOGO_Remove(int index);
/** Stores the factory settings; 1, or 0 when they cannot be written. */
int LOGO_Init(void);

/** Mount and unmount the picture store; the exit status of mount or umount. */
int mount_flash(void);
int umount_flash(void);

OSTRA_END_DECLS

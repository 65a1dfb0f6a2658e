#pragma once

/* The entry of the IT-management app, which the management interface shows while its package is installed. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/**
 * The path of the app's web page: the registry's when the package is installed and names one, else
 * "/mmc/conf/checking.php", cut to fit `buf`. Returns the length copied, 0 for a NULL buffer.
 */
int ITMS_Get_URL(char *buf, int size);
/** The port of the app's web server, 81 when the registry names none. */
int ITMS_Get_Port(void);
/** 1 when the app is switched on (exactly "TRUE"), else 0. */
int ITMS_Is_Enable(void);
/** The app's display name, "MandrivaPulse" when the registry names none; the length copied, 0 for NULL. */
int ITMS_Get_Name(char *buf, int size);

OSTRA_END_DECLS

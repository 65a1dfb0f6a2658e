#pragma once

/* The file-sync server, which keeps folders of the unit in step with its desktop and mobile clients. */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** Restarts the server and waits for its script; 0 whatever the script did. */
int Restart_Zobox(void);
/** The same, leaving the script to run on its own; 0. */
int Restart_Zobox_in_Background(void);
/** Has the server read its settings again; 0 whatever the script did. */
int Reload_Zobox(void);
/** Has the server renew its view of the synchronised folder `id`; 0 whatever the tool did. */
int Renew_Zobox_Syncing_Folder_Config(int id);
/** 1 for every share that can be synchronised: all but exactly "homes"; 0 for "homes" and NULL. */
int Is_Zobox_Syncing_Folder(const char *share);
/** 1 when the server is switched on, else 0. */
int Is_Zobox_Enable(void);

OSTRA_END_DECLS

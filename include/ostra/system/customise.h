#pragma once

/*
 * The customisation partition of a unit built for a reseller: a model name and the logos of the login page
 * and the desktop, with a run-time copy of its settings.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** The settings file on the partition; empty until Init_Custom_Flash has mounted it. */
extern char custom_conf[260];
/** The run-time copy of the settings, which the getters read. */
extern const char runtime_custom_conf[];

/**
 * Mounts the partition, makes the run-time copy and puts the logos in place. Returns 0, -ENOMEM when there is
 * no partition, or -EHOSTDOWN when it cannot be mounted.
 */
int Init_Custom_Flash(void);
/** Unmounts the partition; umount's exit status. */
int Finish_Custom_Flash(void);

/** The setter writes the run-time copy and then the partition's file; 1 when the second write succeeded. */
int Set_Custom_Model_Name(const char *name);
/** The getters fill the buffer, empty when unset, and return the length of the text in it. */
int Get_Custom_Model_Name(char *buffer, int size);
int Get_Custom_Front_Page_Logo(char *buffer, int size);
int Get_Custom_Admin_Page_Logo(char *buffer, int size);
/**
 * Copies a picture onto the partition and into place, and records it. Returns -1 when a copy fails or the
 * path would be taken for an option, else as Set_Custom_Model_Name.
 */
int Set_Custom_Front_Page_Logo(const char *path);
int Set_Custom_Admin_Page_Logo(const char *path);

OSTRA_END_DECLS

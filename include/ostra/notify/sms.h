#pragma once

/*
 * Short messages through an HTTP gateway: up to five providers in /etc/config/sms_config.conf, each with
 * a URL template whose fields stand between "@@" marks ("UserName", "Password", "Other", "PhoneNumber"
 * and "Text"), fetched with /usr/bin/wget. A provider named exactly "Clickatell" always uses the built-in
 * gateway template.
 */

#include <ostra/decls.h>
#include <stdio.h>

OSTRA_BEGIN_DECLS

/** Section "SMS" of the settings file. */
typedef struct SMS_CONFIG {
    int Mode;
    int Max_Provider;   /**< default 5 */
    int Now_Provider;   /**< the number of providers, default 1 */
    int Using_Provider; /**< the index of the provider in use */
    char Country[16];
    char Country_Code[16];
    char Phone1[32];
    char Phone2[32];
} SMS_CONFIG;

/** Section "VOL<index>": one provider. The password is stored encoded. */
typedef struct SMS_PROVIDER {
    char User[64];
    char Password[256];
    char Provider[64];
    char Other[64]; /**< the gateway's API id */
    char Url_Type[256];
    int SSL;      /**< non-zero: fetch with "--secure-protocol=auto" */
    int SSL_Port; /**< stored only; the URL carries its port */
} SMS_PROVIDER;

/** "SMS Mode" of section "Alert" (default 0). */
int Get_SMS_Mode(void);
/** Stores the mode in both places; 0, or -1 when section "Alert" cannot be written. */
int Set_SMS_Mode(int mode);
/** "SMS_FW_UPDATE" of section "Alert" (default 1): non-zero lets firmware-update notices go out by SMS. */
int Get_SMS_FW_Update(void);
/** 0, or -1. */
int Set_SMS_FW_Update(int on);

/** Fills the record, first making the settings file with its defaults when it is missing; 0, or -1. */
int Get_SMS_config(SMS_CONFIG *config);
/** 0, or -1 when nothing was written. */
int Set_SMS_config(const SMS_CONFIG *config);
/** Fills the record of provider `index`; a password stored in clear is encoded on the way. 0, or -1. */
int Get_SMS_provider_config(SMS_PROVIDER *provider, int index);
/** 0, or -1 when nothing was written. */
int Set_SMS_provider_config(const SMS_PROVIDER *provider, int index);
/** Adds a provider after the others; 0, or -1 when there are as many as allowed or a write fails. */
int Add_SMS_provider_config(const SMS_PROVIDER *provider);
/**
 * Removes provider `index` (not the first one) and moves the later ones down, with the provider in use;
 * it becomes the first when it is the one removed. 0, or -1.
 */
int Del_SMS_provider_config(int index);

/**
 * Send a message to the configured numbers through the provider in use. 0; -ENOENT when the country code,
 * or the user or API id of the built-in gateway, is missing; -ESRCH when a fetch failed.
 */
int SMS_Sender(const char *message);
int SMS_Sender_Test(const char *message);
/** -1 when "SMS_FW_UPDATE" is 0, else as SMS_Sender. */
int SMS_Sender_FW_Update(const char *message);
/** The same for the non-empty numbers of an array, with a country code of the caller's. */
int SMS_Custom_Sender_Test(const char *country_code, char **phones, int count, const char *message);

/**
 * Fetches the provider's URL for one number and message. wget's exit status, -1 when the URL cannot be
 * handed to it; -EINTR when the template lacks "PhoneNumber" or "Text"; -ENOENT for a field it does not
 * know. With a `debug` stream, prints the command with the password hidden instead and returns 0.
 */
int Combination_Send_SMS(const SMS_PROVIDER *provider, const char *number, const char *message, FILE *debug);

/** Writes the country code without '+' and '-', then the number without its leading zeros, at most 31
 * characters and a NUL; 0, or -1. */
int Phone_Change_TO(const char *country_code, const char *phone, char *out);
/** Encodes a message for the URL (' ', '!' and '&' as '+'; '~', '#', '%', '^', '"' and '`' as "%xx"),
 * at most 255 characters and a NUL; 0, or -1. */
int Message_Change_Text(const char *in, char *out);
/** Writes the value of one template field, at most 255 characters and a NUL; 0, or -1 with `out` empty. */
int my_replace_url_string(char *out, const char *field, const SMS_PROVIDER *provider, const char *number,
                          const char *text);

OSTRA_END_DECLS

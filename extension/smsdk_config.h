#ifndef KVO_SMSDK_CONFIG_H
#define KVO_SMSDK_CONFIG_H

// What the host shows about this extension; one set per deliverable. The
// maker's contact, forum host and domain come from the build's configuration
// (a packager sets them without editing this file), and so does the date,
// the release's; the rest is fixed.

#include "kvo_build_date.h"
#include "kvo_maker.h"

#if defined(_WIN32)
#define SMEXT_CONF_NAME "kvo_IP_Ext_Windows " KVO_CONF_FORUM_HOST
#define SMEXT_CONF_AUTHOR KVO_CONF_CONTACT " " KVO_CONF_DOMAIN
#define SMEXT_CONF_VERSION "1.1"
#define SMEXT_CONF_DESCRIPTION "kvo_IP_Ext_Windows Version"
#else
#define SMEXT_CONF_NAME "kvo_IP_Ext For Linux By " KVO_CONF_CONTACT " " KVO_CONF_FORUM_HOST
#define SMEXT_CONF_AUTHOR "For Linux By " KVO_CONF_CONTACT " " KVO_CONF_FORUM_HOST
#define SMEXT_CONF_VERSION "1.0"
#define SMEXT_CONF_DESCRIPTION "kvoip"
#endif

#define SMEXT_CONF_URL "https://" KVO_CONF_FORUM_HOST "/"
#define SMEXT_CONF_LOGTAG "GETIP"
#define SMEXT_CONF_DATESTRING KVO_BUILD_DATE

#endif

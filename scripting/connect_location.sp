// Announces in chat where each joining player connects from, in UTF-8.
// Needs the dozorir_kvo extension and its database on the server.

#pragma semicolon 1
#pragma newdecls required

#include <sourcemod>
#include <dozorir_kvo>

// Many records hold no location, only a space and the data publisher's web
// address (ASCII in both GBK and UTF-8): not worth announcing.
#define PLACEHOLDER_LOCATION "CZ88.NET"

public Plugin myinfo =
{
	name = "Connect location",
	author = "kvo maintainers",
	description = "Announces a joining player's country and location",
	version = "1.0",
	url = "https://forum.example.org/"
};

public void OnClientPutInServer(int client)
{
	if (IsFakeClient(client))
	{
		return;
	}

	char ip[32];
	if (!GetClientIP(client, ip, sizeof(ip)))
	{
		return;
	}

	// Room for the longest texts of a real database, in UTF-8.
	char country[128];
	char location[256];
	dozorir_kvo(ip, country, sizeof(country), location, sizeof(location), true);

	if (country[0] == '\0')
	{
		// Not a dotted IPv4 address, or nothing in the database for it.
		return;
	}
	if (!HasLocation(location))
	{
		PrintToChatAll("%N connected from %s", client, country);
	}
	else
	{
		PrintToChatAll("%N connected from %s, %s", client, country, location);
	}
}

// False for an empty location and for the publisher's placeholder, whatever
// the spaces around it and the letters' case.
bool HasLocation(char[] location)
{
	TrimString(location);
	return location[0] != '\0' && !StrEqual(location, PLACEHOLDER_LOCATION, false);
}

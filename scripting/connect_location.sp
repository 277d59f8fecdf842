// Announces in chat where each joining player connects from, in UTF-8, and
// gives admins sm_locations, which lists where every connected player is.
// Needs the dozorir_kvo extension and its database on the server.

#pragma semicolon 1
#pragma newdecls required

#include <sourcemod>
#include <dozorir_kvo>

// Many records hold no location: an empty text (ipdb import), or in older
// files a space and the data publisher's web address (ASCII in both GBK and
// UTF-8). Neither is worth announcing.
#define PLACEHOLDER_LOCATION "CZ88.NET"

public Plugin myinfo =
{
	name = "Connect location",
	author = "kvo maintainers",
	description = "Announces a joining player's country and location",
	version = "1.0",
	url = "https://forum.example.org/"
};

public void OnPluginStart()
{
	RegAdminCmd("sm_locations", Command_Locations, ADMFLAG_GENERIC, "Lists where each connected player connects from");
}

public void OnClientPutInServer(int client)
{
	// Room for the longest texts of a real database, in UTF-8.
	char country[192];
	char location[256];
	if (!LocateClient(client, country, sizeof(country), location, sizeof(location)))
	{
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

// sm_locations: one line per connected player, to the admin's console (the
// server's console when typed there).
public Action Command_Locations(int client, int args)
{
	char country[192];
	char location[256];
	int listed = 0;
	for (int player = 1; player <= MaxClients; player++)
	{
		if (!IsClientInGame(player) || IsFakeClient(player))
		{
			continue;
		}
		listed++;
		if (!LocateClient(player, country, sizeof(country), location, sizeof(location)))
		{
			PrintToConsole(client, "%N: unknown", player);
		}
		else if (!HasLocation(location))
		{
			PrintToConsole(client, "%N: %s", player, country);
		}
		else
		{
			PrintToConsole(client, "%N: %s, %s", player, country, location);
		}
	}
	if (listed == 0)
	{
		PrintToConsole(client, "No players are connected.");
	}
	return Plugin_Handled;
}

// Writes a real player's country and location in UTF-8; false for a bot and
// for an address that is not a dotted IPv4 address or has no record.
bool LocateClient(int client, char[] country, int countryLen, char[] location, int locationLen)
{
	country[0] = '\0';
	location[0] = '\0';
	if (IsFakeClient(client))
	{
		return false;
	}
	char ip[32];
	if (!GetClientIP(client, ip, sizeof(ip)))
	{
		return false;
	}
	dozorir_kvo(ip, country, countryLen, location, locationLen, true);
	return country[0] != '\0';
}

// False for an empty location and for the publisher's placeholder, whatever
// the spaces around it and the letters' case.
bool HasLocation(char[] location)
{
	TrimString(location);
	return location[0] != '\0' && !StrEqual(location, PLACEHOLDER_LOCATION, false);
}

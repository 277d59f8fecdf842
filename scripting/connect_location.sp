// Announces in chat where each joining player connects from, in UTF-8, and
// gives admins sm_locations, which lists where every connected player is.
// Needs the dozorir_kvo extension and its database on the server, and its
// phrases in translations/connect_location.phrases.txt: each player reads
// them in the language SourceMod has for them ("en" or "chi"; others get
// the server's).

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
	LoadTranslations("connect_location.phrases");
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
	char name[MAX_NAME_LENGTH];
	if (!GetClientName(client, name, sizeof(name)))
	{
		return;
	}
	// %t is translated for each player the line goes to.
	if (!HasLocation(location))
	{
		PrintToChatAll("%t", "Connected from country", name, country);
	}
	else
	{
		PrintToChatAll("%t", "Connected from country and location", name, country, location);
	}
}

// sm_locations: one line per connected player, to the admin's console (the
// server's console when typed there).
public Action Command_Locations(int client, int args)
{
	char country[192];
	char location[256];
	char name[MAX_NAME_LENGTH];
	int listed = 0;
	for (int player = 1; player <= MaxClients; player++)
	{
		if (!IsClientInGame(player) || IsFakeClient(player))
		{
			continue;
		}
		listed++;
		GetClientName(player, name, sizeof(name));
		// %T in the language of the admin who asked (the server's for its
		// console, client 0, which is LANG_SERVER).
		if (!LocateClient(player, country, sizeof(country), location, sizeof(location)))
		{
			PrintToConsole(client, "%T", "Player location unknown", client, name);
		}
		else if (!HasLocation(location))
		{
			PrintToConsole(client, "%T", "Player country", client, name, country);
		}
		else
		{
			PrintToConsole(client, "%T", "Player country and location", client, name, country, location);
		}
	}
	if (listed == 0)
	{
		PrintToConsole(client, "%T", "No players connected", client);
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

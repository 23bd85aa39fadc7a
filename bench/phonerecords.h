#pragma once

#include "devicelink/plistnode.h"
#include "store/contact.h"
#include "tools/phonesim/phonesimulator.h"

// Generated contacts as a phone's address book, written by the program's own record writer.

// Adds `contact` and its items to `records` under identifiers of the phone's own form: "<number>"
// for the contact, "<property>/<number>/<n>" for its items.
void addDeviceRecords(PlistNode &records, Contact contact, int number);

// The records as the simulated phone holds them.
phonesim::RecordMap toRecordMap(const PlistNode &records);

#pragma once
// The transfer wing as the rest of the installer sees it. HTTPS transfers: whole downloads that
// resume, pieces of a file, a remote archive read by ranges, the one retry rule, and the digests
// and reports they give. Everything else in this folder is the wing's own business; the wings
// above, the window and the tools include only what is gathered here.

#include "engine/transfer/archive_length.h"
#include "engine/transfer/download_failure.h"
#include "engine/transfer/download_rate.h"
#include "engine/transfer/downloader.h"
#include "engine/transfer/install_report.h"
#include "engine/transfer/kept_download.h"
#include "engine/transfer/partial_names.h"
#include "engine/transfer/piece_download.h"
#include "engine/transfer/remote_archive.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/retry_policy.h"
#include "engine/transfer/sha256_hasher.h"
#include "engine/transfer/transfer_library.h"

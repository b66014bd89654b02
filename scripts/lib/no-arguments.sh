# For a command that takes no argument: answers -h or --help with its usage text and refuses any
# other argument (exit status 2). Sourced:
#   . "$(dirname "$0")/lib/no-arguments.sh"
#   no_arguments scripts/NAME.sh "usage: scripts/NAME.sh
#   What it does." "$@"
no_arguments() {
  local name=$1 usage=$2
  shift 2
  case "${1:-}" in
    -h|--help) printf '%s\n' "$usage"; exit 0 ;;
    "") ;;
    *) echo "$name: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
}

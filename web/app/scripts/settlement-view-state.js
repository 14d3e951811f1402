// Page variables of the settlement view. They belong to this visit only: never stored, fresh at
// every page load, and reset by a data-file import.

var PARTS_PAGE_SIZE = 3;

var isAdmin = false;
var searchTerm = '';
var partsShowAll = false;
var activeCategoryFilter = 'all';

function resetSettlementViewState() {
  isAdmin = false;
  searchTerm = '';
  partsShowAll = false;
  activeCategoryFilter = 'all';
}

function getSettlementViewState() {
  return { isAdmin: isAdmin, searchTerm: searchTerm, partsShowAll: partsShowAll, activeCategoryFilter: activeCategoryFilter };
}

function setSettlementViewState(view) {
  isAdmin = view.isAdmin;
  searchTerm = view.searchTerm;
  partsShowAll = view.partsShowAll;
  activeCategoryFilter = view.activeCategoryFilter;
}
